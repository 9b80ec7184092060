graph [
  directed 1
  node [
    id 0
    label "fetch"
    size 3
  ]
  node [
    id 1
    label "compile"
    owner "Zo&#235;"
  ]
  node [
    id 2
    label "link"
  ]
  node [
    id 3
    label "docs"
  ]
  edge [
    source 0
    target 1
    weight 1.5
    kind "download"
  ]
  edge [
    source 0
    target 2
    weight +INF
  ]
  edge [
    source 1
    target 2
    weight 2
    kind "say &#34;hi&#34; &#38; <go>"
  ]
]
