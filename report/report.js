// The report's behaviour: the drawing's pan, zoom and path lighting, the search, the paged
// table and the Gantt chart's hover details, all from the data embedded in the page.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const count = data.names.length;
  const schedule = data.schedule;
  const $ = (id) => document.getElementById(id);
  const text = (element, value) => { element.textContent = value; return element; };

  // Numbers come as the data holds them; null stands for NaN, which JSON lacks.
  const shown = (value) => (value === null ? 'nan' : String(value));
  const sortKey = (value) => (value === null ? NaN : value);

  // --- The heaviest path from a node: the chain of next steps the data holds -----------
  // A group of nodes on cycles (a condensed run) is one step of all its members.
  const groups = new Map();
  if (data.group) {
    data.group.forEach((g, n) => {
      if (g >= 0) (groups.get(g) || groups.set(g, []).get(g)).push(n);
    });
  }
  const stepOf = (n) => (data.group && data.group[n] >= 0 ? groups.get(data.group[n]) : [n]);
  function steps(node) {
    const path = [];
    const seen = new Set();
    for (let n = node; n >= 0 && !seen.has(n); n = data.next[n]) {
      const step = stepOf(n);
      for (const member of step) seen.add(member);
      path.push(step);
    }
    // With reverse the chain runs against the edges: listed in the graph's direction.
    return data.reverse ? path.reverse() : path;
  }
  const pathFrom = (node) => steps(node).flat();
  // As --path prints a step: a group in braces, a large one as its first members.
  const briefGroupSize = 5, briefMembers = 3;
  function stepText(step) {
    if (step.length === 1) return data.names[step[0]];
    const names = step.map((n) => data.names[n]);
    if (names.length <= briefGroupSize) return '{' + names.join(', ') + '}';
    return '{' + names.slice(0, briefMembers).join(', ') + ', \u2026 ' +
      (names.length - briefMembers) + ' more}';
  }
  const stepsText = (path) => path.map(stepText).join(' -> ');

  // --- The summary -----------------------------------------------------------------------
  document.title = data.title;
  text($('title'), data.title);
  const facts = [['Nodes', data.nodes], ['Edges', data.edges], ['Weight', data.weight]];
  if (data.nodeWeight !== null) facts.push(['Node weight', data.nodeWeight]);
  facts.push(['Result', data.result], ['Total', shown(data.total)]);
  if (schedule) facts.push(['Total duration', shown(schedule.total)]);
  for (const [name, value] of facts) {
    const item = document.createElement('div');
    item.append(text(document.createElement('dt'), name), text(document.createElement('dd'), value));
    $('summary').append(item);
  }
  // The critical path as the run found it, its group members as one step each.
const criticalSteps = [];
for (const n of data.path) {
  const step = stepOf(n);
  if (criticalSteps[criticalSteps.length - 1] !== step) criticalSteps.push(step);
}
text($('critical-names'), criticalSteps.length ? stepsText(criticalSteps) : 'none (the graph has no nodes)');
  if (data.partial) {
    $('partial-note').hidden = false;
    text($('partial-note'), 'The drawing shows ' + data.partial + ' of the ' + data.nodes +
      ' nodes: the heaviest path and nodes next to it. The table below lists every node.');
  }

  // --- The drawing -----------------------------------------------------------------------
  const svg = document.querySelector('#drawing > svg');
  const byName = new Map();
  data.names.forEach((name, n) => { if (!byName.has(name)) byName.set(name, n); });
  // A drawn node is titled "nID" (or by its name); an edge "A->B" by its ends' titles.
  function nodeOfTitle(title) {
    const match = /^n(\d+)$/.exec(title);
    if (match && Number(match[1]) < count) return Number(match[1]);
    return byName.has(title) ? byName.get(title) : -1;
  }
  const nodeElements = new Map();
  const edgeElements = new Map();
  let panZoom = null;
  if (svg) {
    for (const g of svg.querySelectorAll('g.node')) {
      const title = g.querySelector('title');
      const n = title ? nodeOfTitle(title.textContent) : -1;
      if (n >= 0) {
        // A condensed group is drawn as one node, titled by its first member: it stands
        // for every member.
        const members = stepOf(n);
        for (const m of members) nodeElements.set(m, g);
        g.dataset.node = n;
        g.dataset.members = members.join(' ');
        // The tooltip names the node, not the drawing's id for it.
        title.textContent = members.map((m) => data.names[m]).join(', ') + ': ' +
          shown(data.values[n]);
      }
    }
    for (const g of svg.querySelectorAll('g.edge')) {
      const title = g.querySelector('title');
      if (!title) continue;
      const ends = title.textContent.split('->');
      if (ends.length !== 2) continue;
      const source = nodeOfTitle(ends[0]), target = nodeOfTitle(ends[1]);
      edgeElements.set(g, [source, target]);
      if (source >= 0 && target >= 0) title.textContent = data.names[source] + ' -> ' + data.names[target];
    }
    svg.addEventListener('click', (event) => {
      const g = event.target.closest('g.node');
      if (g && g.dataset.node !== undefined) choose(Number(g.dataset.node), false);
    });
    if (typeof svgPanZoom === 'function') {
      svg.removeAttribute('width');
      svg.removeAttribute('height');
      panZoom = svgPanZoom(svg, { controlIconsEnabled: true, fit: true, center: true,
        minZoom: 0.05, maxZoom: 50, zoomScaleSensitivity: 0.3 });
    }
  }

  let lit = [];
  let chosen = -1;
  // Lights the steps of chain and the edges from each step to the next (and those inside
  // a group).
  function light(chain) {
    for (const element of lit) element.classList.remove('lit', 'chosen');
    lit = [];
    const add = (element, ...names) => { element.classList.add(...names); lit.push(element); };
    const place = new Map();
    chain.forEach((step, i) => step.forEach((n) => place.set(n, i)));
    for (const n of place.keys()) {
      const g = nodeElements.get(n);
      if (g) add(g, 'lit');
    }
    for (const [g, [source, target]] of edgeElements) {
      const from = place.get(source), to = place.get(target);
      if (from === undefined || to === undefined) continue;
      if (to === from + 1 || (from === to && chain[from].length > 1)) add(g, 'lit');
    }
    const g = nodeElements.get(chosen);
    if (g) add(g, 'chosen');
    // The rest fades, so that the path stands out from the critical path drawn in red.
    if (svg) svg.classList.toggle('lighting', chain.length > 0);
  }

  function centreOn(n) {
    const g = nodeElements.get(n);
    if (!g || !panZoom) return;
    const box = g.getBBox();
    const sizes = panZoom.getSizes();
    const pan = panZoom.getPan();
    const screen = g.getCTM();
    // The node's centre in the viewport's units, moved to the middle of the view.
    const cx = screen.a * (box.x + box.width / 2) + screen.e;
    const cy = screen.d * (box.y + box.height / 2) + screen.f;
    panZoom.pan({ x: pan.x + sizes.width / 2 - cx, y: pan.y + sizes.height / 2 - cy });
  }

  function choose(n, centre) {
    chosen = n;
    const chain = steps(n);
    const path = chain.flat();
    light(chain);
    $('details').hidden = false;
    text($('details-name'), data.names[n]);
    const values = [['Value', shown(data.values[n])]];
    if (schedule) {
      values.push(['Start', shown(schedule.start[n])], ['Finish', shown(schedule.finish[n])],
        ['Slack', shown(schedule.slack[n])]);
    }
    if (!nodeElements.has(n) && svg) values.push(['Drawn', 'no']);
    $('details-values').replaceChildren();
    for (const [name, value] of values) {
      const item = document.createElement('div');
      item.append(text(document.createElement('dt'), name), text(document.createElement('dd'), value));
      $('details-values').append(item);
    }
    text($('details-path'), stepsText(chain));
    if (centre) centreOn(n);
    onPath = new Set(path);
    renderTable();
  }

  // --- The search: a name exactly, else the first name holding the text, any case -------
  let lowered = null;
  const lowerNames = () => (lowered = lowered || data.names.map((name) => name.toLowerCase()));
  $('search-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const wanted = $('search').value.trim();
    if (!wanted) return;
    let n = byName.has(wanted) ? byName.get(wanted) : -1;
    if (n < 0) {
      const part = wanted.toLowerCase();
      n = lowerNames().findIndex((name) => name.includes(part));
    }
    if (n < 0) {
      text($('search-note'), 'no node named ' + JSON.stringify(wanted));
      return;
    }
    text($('search-note'), nodeElements.has(n) || !svg ? '' : data.names[n] + ' is not in the drawing');
    choose(n, true);
  });

  // --- The table: every node, sorted and filtered over an index, shown a page at a time --
  const pageRows = 50;
  const columns = [{ name: 'Node', key: null }, { name: 'Value', key: data.values }];
  if (schedule) {
    columns.push({ name: 'Start', key: schedule.start }, { name: 'Finish', key: schedule.finish },
      { name: 'Slack', key: schedule.slack });
  }
  let order = new Uint32Array(count).map((_, i) => i);
  let rows = order;
  let sortColumn = -1;
  let descending = false;
  let page = 0;
  let onPath = new Set();

  columns.forEach((column, c) => {
    const th = text(document.createElement('th'), column.name);
    th.dataset.column = c;
    if (c > 0) th.className = 'number';
    th.addEventListener('click', () => sortBy(c));
    $('table-head').append(th);
  });

  function sortBy(c) {
    descending = sortColumn === c ? !descending : c > 0; // values first from the largest
    sortColumn = c;
    const sign = descending ? -1 : 1;
    order = new Uint32Array(count).map((_, i) => i);
    if (c === 0) {
      const names = data.names;
      order.sort((a, b) => sign * (names[a] < names[b] ? -1 : names[a] > names[b] ? 1 : 0) || a - b);
    } else {
      const keys = Float64Array.from(columns[c].key, sortKey);
      // NaN last either way; equal values in node order.
      order.sort((a, b) => {
        const x = keys[a], y = keys[b];
        if (x !== x || y !== y) return (x !== x) - (y !== y) || a - b;
        return sign * (x - y) || a - b;
      });
    }
    for (const th of $('table-head').children) {
      th.setAttribute('aria-sort', Number(th.dataset.column) === c
        ? (descending ? 'descending' : 'ascending') : 'none');
    }
    applyFilter();
  }

  function applyFilter() {
    const part = $('filter').value.trim().toLowerCase();
    if (!part) {
      rows = order;
    } else {
      const names = lowerNames();
      rows = order.filter((n) => names[n].includes(part));
    }
    page = 0;
    renderTable();
  }

  function renderTable() {
    const pages = Math.max(1, Math.ceil(rows.length / pageRows));
    page = Math.min(Math.max(page, 0), pages - 1);
    const body = document.createDocumentFragment();
    for (let i = page * pageRows; i < Math.min(rows.length, (page + 1) * pageRows); ++i) {
      const n = rows[i];
      const tr = document.createElement('tr');
      tr.dataset.node = n;
      if (onPath.has(n)) tr.className = 'on-path';
      columns.forEach((column, c) => {
        const td = text(document.createElement('td'), c === 0 ? data.names[n] : shown(column.key[n]));
        if (c > 0) td.className = 'number';
        tr.append(td);
      });
      body.append(tr);
    }
    $('table-body').replaceChildren(body);
    text($('page'), 'page ' + (page + 1) + ' of ' + pages);
    text($('table-count'), rows.length === count ? count + ' nodes' : rows.length + ' of ' + count + ' nodes');
  }

  $('table-body').addEventListener('click', (event) => {
    const tr = event.target.closest('tr');
    if (tr) choose(Number(tr.dataset.node), true);
  });
  let filterTimer = 0;
  $('filter').addEventListener('input', () => {
    clearTimeout(filterTimer);
    filterTimer = setTimeout(applyFilter, count > 100000 ? 250 : 0);
  });
  const turn = (to) => () => { page = to(); renderTable(); };
  $('first-page').addEventListener('click', turn(() => 0));
  $('previous-page').addEventListener('click', turn(() => page - 1));
  $('next-page').addEventListener('click', turn(() => page + 1));
  $('last-page').addEventListener('click', turn(() => Infinity));
  renderTable();

  // --- The Gantt chart: each step's details where the pointer is -------------------------
  const gantt = document.querySelector('#gantt > svg');
  if (gantt) {
    $('gantt-section').hidden = false;
    const tip = $('gantt-tip');
    gantt.addEventListener('mousemove', (event) => {
      const g = event.target.closest('g');
      const title = g && g.querySelector(':scope > title');
      if (!title) { tip.hidden = true; return; }
      text(tip, title.textContent);
      tip.hidden = false;
      tip.style.left = event.clientX + 12 + 'px';
      tip.style.top = event.clientY + 12 + 'px';
    });
    gantt.addEventListener('mouseleave', () => { tip.hidden = true; });
  }

  // The tests and scripts read the page's state here.
  const filter = (part) => { $('filter').value = part; applyFilter(); };
  window.quarnReport = { pathFrom, choose, sortBy, filter, rows: () => rows, data };
}());
