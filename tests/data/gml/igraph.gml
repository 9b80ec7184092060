Creator "igraph version 0.10.2 Thu Dec 24 06:59:48 2026"
Version 1
graph
[
  directed 1
  node
  [
    id 0
    name "x"
  ]
  node
  [
    id 1
    name "y"
  ]
  node
  [
    id 2
    name "z"
  ]
  edge
  [
    source 0
    target 1
    weight 1
    label "p"
  ]
  edge
  [
    source 1
    target 2
    weight 2.5
    label "q"
  ]
  edge
  [
    source 0
    target 2
    weight 3
    label "r"
  ]
]
