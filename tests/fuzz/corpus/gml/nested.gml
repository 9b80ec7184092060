# hand
graph [ directed 1 node [ id 1 graphics [ x 1 ] label "a&amp;&#233;" ] edge [ source 1 target 1 w -INF ] ]
