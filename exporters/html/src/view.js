// The interactive graph page that quenda's HTML export writes: reads the graph
// embedded as JSON in the page, draws it with sigma.js (WebGL), and offers pan,
// zoom, hover and click details, neighbour highlighting and a search by name.
// Text from the graph reaches the page through textContent only.
import Graph from "graphology";
import Sigma from "sigma";
import { createNodeImageProgram } from "@sigma/node-image";
import { EdgeLineProgram, EdgeRectangleProgram, NodeCircleProgram, NodePointProgram } from "sigma/rendering";

const FADED_NODE = "#e8e8e8";
const EDGE_COLOR = "#cccccc";
const EDGE_HIGHLIGHT = "#555555";
const MAX_SUGGESTIONS = 20;
const MAX_NEIGHBOURS_LISTED = 200;
const LABEL_SIZE = 13;
// Past these counts nodes are drawn as GL points and edges as GL lines: one vertex
// (two for an edge) and no instancing, the cheapest on every WebGL implementation.
// Pictures are then drawn only for the selected node and its neighbours.
const LARGE_NODES = 20000;
const LARGE_EDGES = 100000;

/// Reads the graph data block; the export writes it as JSON with "<" and "&" escaped.
function readData() {
  const block = document.getElementById("quenda-graph");
  return JSON.parse(block.textContent);
}

/// A colour [r, g, b, a] as the renderer takes it. The WebGL layer blends
/// without premultiplied alpha, so translucent colours are mixed with the white
/// background here instead.
function colourText(rgba) {
  if (!Array.isArray(rgba)) return "#999999";
  const [r, g, b, a = 255] = rgba;
  const mix = (c) => Math.round((c * a + 255 * (255 - a)) / 255).toString(16).padStart(2, "0");
  return `#${mix(r)}${mix(g)}${mix(b)}`;
}

// Letters that carry no combining mark in Unicode, with what a reader types for them.
const PLAIN_LETTERS = { "ø": "o", "ł": "l", "đ": "d", "ð": "d", "ß": "ss", "æ": "ae", "œ": "oe", "ı": "i", "þ": "th" };

/// Folds a name for searching: lower case, accents removed.
function fold(text) {
  return String(text).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase()
    .replace(/[øłđðßæœıþ]/g, (c) => PLAIN_LETTERS[c]);
}

/// Loads a picture from a data: URI.
function loadImage(uri) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("a node picture did not load"));
    image.src = uri;
  });
}

/// A colour "#rrggbb" with each component scaled by `factor`.
function shade(hex, factor) {
  const c = (k) => Math.round(parseInt(hex.slice(k, k + 2), 16) * factor).toString(16).padStart(2, "0");
  return `#${c(1)}${c(3)}${c(5)}`;
}

/// Relative brightness of "#rrggbb", from 0 to 1.
function brightness(hex) {
  const c = (k) => parseInt(hex.slice(k, k + 2), 16) / 255;
  return 0.299 * c(1) + 0.587 * c(3) + 0.114 * c(5);
}

/// One picture per (icon, colour) pair: a disc ringed with the node colour, lightly
/// tinted with it, and the icon on top, so that the icon stays visible on any colour.
/// Nodes without an icon get a disc of their colour with a darker ring, so that light
/// colours stand out from the white background.
async function composeIcons(data, palette) {
  const pictures = await Promise.all((data.icons || []).map((uri) => loadImage(uri).catch(() => null)));
  const nodes = data.nodes;
  const composed = new Map();
  const size = 128;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = size;
  const context = canvas.getContext("2d");
  const disc = (colour, radius) => {
    context.fillStyle = colour;
    context.beginPath();
    context.arc(size / 2, size / 2, radius, 0, Math.PI * 2);
    context.fill();
  };
  for (let i = 0; i < nodes.count; ++i) {
    const wanted = nodes.icon ? nodes.icon[i] : -1;
    const icon = wanted >= 0 && pictures[wanted] ? wanted : -1;
    const key = `${icon}/${nodes.color[i]}`;
    if (composed.has(key)) continue;
    const colour = palette[nodes.color[i]] || "#999999";
    context.clearRect(0, 0, size, size);
    if (icon >= 0) {
      disc(colour, size / 2);
      disc("rgba(255,255,255,0.75)", size / 2 - size / 10);
      const inset = size * 0.2;
      context.drawImage(pictures[icon], inset, inset, size - 2 * inset, size - 2 * inset);
    } else {
      disc(shade(colour, 0.65), size / 2);
      disc(colour, size / 2 - size / 12);
    }
    composed.set(key, canvas.toDataURL("image/png"));
  }
  return composed;
}

/// Builds the graphology graph: node keys are the indices of the exported nodes.
async function buildGraph(data, large) {
  const nodes = data.nodes;
  const count = nodes.count;
  const graph = new Graph({ type: "undirected", multi: false, allowSelfLoops: false });
  const palette = (data.palette || []).map(colourText);
  const pictures = await composeIcons(data, palette);
  // Node radius in pixels from the room each node has in a view of about a million pixels.
  const base = Math.max(1.5, Math.min(12, 0.12 * Math.sqrt(1e6 / Math.max(count, 1))));
  for (let i = 0; i < count; ++i) {
    const attributes = {
      x: nodes.x[i],
      y: nodes.y[i], // y points up, as in the layout
      size: base * (nodes.size ? nodes.size[i] : 1),
      color: palette[nodes.color[i]] || "#999999",
      label: nodes.label[i],
      labelPosition: nodes.labelPosition ? nodes.labelPosition[i] : 4,
    };
    const wanted = nodes.icon ? nodes.icon[i] : -1;
    const picture = pictures.get(`${wanted}/${nodes.color[i]}`) || pictures.get(`-1/${nodes.color[i]}`);
    attributes.image = picture;
    attributes.type = large ? "point" : "image";
    // Points have no ring: very light colours are darkened a little to be seen on white.
    if (large && brightness(attributes.color) > 0.85) attributes.color = shade(attributes.color, 0.85);
    graph.addNode(String(i), attributes);
  }
  const edges = data.edges;
  for (let e = 0; e < edges.source.length; ++e) {
    const s = edges.source[e];
    const t = edges.target[e];
    if (s === t || graph.hasEdge(String(s), String(t))) continue;
    const multiplicity = edges.count ? edges.count[e] : 1;
    // The width grows with the edges' weight where they have one, else with their number.
    const strength = edges.weight ? Math.max(1, edges.weight[e]) : multiplicity;
    graph.addEdgeWithKey(String(e), String(s), String(t), {
      size: Math.min(4, 0.6 + 0.6 * Math.log2(strength)),
      multiplicity,
      type: large ? "line" : "rectangle",
    });
  }
  return graph;
}

/// Draws a label at the side of the node that its label position names:
/// 0 centre, 1 above, 2 below, 3 left, anything else right. A centred label wider than
/// its node goes below it, so that no text runs across the node's edge.
function labelPlacement(context, data, size) {
  const width = context.measureText(data.label).width;
  const gap = 3;
  const position = data.labelPosition === 0 && width > 2 * data.size ? 2 : data.labelPosition;
  switch (position) {
    case 0: return { x: data.x - width / 2, y: data.y + size / 3, width };
    case 1: return { x: data.x - width / 2, y: data.y - data.size - gap, width };
    case 2: return { x: data.x - width / 2, y: data.y + data.size + gap + size * 0.8, width };
    case 3: return { x: data.x - data.size - gap - width, y: data.y + size / 3, width };
    default: return { x: data.x + data.size + gap, y: data.y + size / 3, width };
  }
}

function drawLabel(context, data, settings) {
  if (!data.label) return;
  const size = settings.labelSize;
  context.font = `${settings.labelWeight} ${size}px ${settings.labelFont}`;
  const place = labelPlacement(context, data, size);
  context.lineWidth = 3;
  context.strokeStyle = "rgba(255,255,255,0.85)";
  context.strokeText(data.label, place.x, place.y);
  context.fillStyle = "#222";
  context.fillText(data.label, place.x, place.y);
}

function drawHover(context, data, settings) {
  const size = settings.labelSize;
  context.font = `${settings.labelWeight} ${size}px ${settings.labelFont}`;
  context.fillStyle = "#fff";
  context.shadowBlur = 8;
  context.shadowColor = "rgba(0,0,0,0.5)";
  context.beginPath();
  context.arc(data.x, data.y, data.size + 3, 0, Math.PI * 2);
  context.fill();
  if (data.label) {
    const place = labelPlacement(context, data, size);
    context.fillRect(place.x - 3, place.y - size, place.width + 6, size + 6);
  }
  context.shadowBlur = 0;
  drawLabel(context, data, settings);
}

/// Formats a property value for the details panel.
function valueText(value) {
  if (Array.isArray(value)) return value.map((v) => String(v)).join("; ");
  if (value === true) return "yes";
  if (value === false) return "no";
  if (value === null || value === undefined) return "";
  return String(value);
}

/// The node properties: for each, a map from node index to the values that differ
/// from the property's default (the only ones the export writes).
function propertyTable(data) {
  return (data.properties || []).map((p) => {
    const values = new Map();
    for (let k = 0; k < p.ids.length; ++k) values.set(p.ids[k], p.values[k]);
    return { name: p.name, type: p.type, values };
  });
}

/// The legend of a graph whose nodes carry a "community": the largest communities with
/// their colour (the colour of their first node) and size, the rest counted in one line.
const LEGEND_ROWS = 12;
function showLegend(data, properties) {
  const community = properties.find((p) => p.name === "community" && p.type === "int");
  if (!community || community.values.size === 0) return;
  const palette = (data.palette || []).map(colourText);
  const groups = new Map();
  for (const [node, id] of community.values) {
    const g = groups.get(id) || { id, count: 0, colour: palette[data.nodes.color[node]] || "#999999" };
    g.count += 1;
    groups.set(id, g);
  }
  const ranked = [...groups.values()].sort((a, b) => b.count - a.count || a.id - b.id);
  const legend = document.getElementById("legend");
  legend.append(el("h3", null, "Communities"));
  const list = el("ul");
  for (const g of ranked.slice(0, LEGEND_ROWS)) {
    const row = el("li");
    const swatch = el("span", "swatch");
    swatch.style.background = g.colour;
    row.append(swatch, el("span", null, `${g.id}: ${g.count.toLocaleString("en")} nodes`));
    list.append(row);
  }
  if (ranked.length > LEGEND_ROWS) {
    const rest = ranked.slice(LEGEND_ROWS).reduce((n, g) => n + g.count, 0);
    list.append(el("li", "rest", `${(ranked.length - LEGEND_ROWS).toLocaleString("en")} more: ${rest.toLocaleString("en")} nodes`));
  }
  legend.append(list);
  legend.hidden = false;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

async function main() {
  const timing = { start: performance.now() };
  const data = readData();
  timing.parsed = performance.now();
  document.title = data.title || "Graph";
  document.getElementById("title").textContent = data.title || "Graph";
  const count = data.nodes.count;
  const large = count > LARGE_NODES || data.edges.source.length > LARGE_EDGES;
  const graph = await buildGraph(data, large);
  timing.built = performance.now();
  const properties = propertyTable(data);
  showLegend(data, properties);
  document.getElementById("counts").textContent =
    `${count.toLocaleString("en")} nodes, ${(data.edges.total ?? graph.size).toLocaleString("en")} edges`;

  const state = { selected: null, neighbours: new Set() };
  const container = document.getElementById("graph");
  const renderer = new Sigma(graph, container, {
    nodeProgramClasses: {
      circle: NodeCircleProgram,
      point: NodePointProgram,
      image: createNodeImageProgram({ size: { mode: "force", value: 128 }, drawingMode: "background",
                                      keepWithinCircle: true, padding: 0 }),
    },
    edgeProgramClasses: { line: EdgeLineProgram, rectangle: EdgeRectangleProgram },
    defaultNodeType: "circle",
    defaultEdgeType: "rectangle",
    defaultEdgeColor: EDGE_COLOR,
    defaultDrawNodeLabel: drawLabel,
    defaultDrawNodeHover: drawHover,
    labelFont: "system-ui, sans-serif",
    labelSize: LABEL_SIZE,
    labelWeight: "normal",
    // Labels appear only once their node is drawn large enough, that is past a zoom level.
    labelRenderedSizeThreshold: 6,
    labelDensity: count <= 500 ? 1 : 0.5,
    labelGridCellSize: count <= 500 ? 60 : 100,
    hideEdgesOnMove: large,
    hideLabelsOnMove: large,
    zIndex: true,
    minCameraRatio: 0.0005,
    maxCameraRatio: 20,
    nodeReducer: (node, attr) => {
      if (state.selected === null) return attr;
      if (node === state.selected) {
        attr.highlighted = true;
        attr.forceLabel = true;
        attr.zIndex = 2;
        if (attr.image) attr.type = "image";
      } else if (state.neighbours.has(node)) {
        attr.forceLabel = true;
        attr.zIndex = 1;
        if (attr.image) attr.type = "image";
      } else {
        attr.color = FADED_NODE;
        attr.type = large ? "point" : "circle";
        attr.label = null;
      }
      return attr;
    },
    edgeReducer: (edge, attr) => {
      if (state.selected === null) return attr;
      if (graph.hasExtremity(edge, state.selected)) {
        attr.color = EDGE_HIGHLIGHT;
        attr.zIndex = 1;
      } else {
        attr.hidden = true;
      }
      return attr;
    },
  });
  const camera = renderer.getCamera();
  timing.drawn = performance.now();

  // Details panel: the properties of one node and the list of its neighbours.
  const details = document.getElementById("details");
  function showDetails(node) {
    details.replaceChildren();
    if (node === null) {
      details.hidden = true;
      return;
    }
    details.hidden = false;
    const index = Number(node);
    const label = graph.getNodeAttribute(node, "label");
    details.appendChild(el("h2", "name", label || `node ${index}`));
    const list = el("dl");
    for (const p of properties) {
      if (!p.values.has(index)) continue;
      list.appendChild(el("dt", null, p.name));
      list.appendChild(el("dd", null, valueText(p.values.get(index))));
    }
    details.appendChild(list);
    const neighbours = graph.neighbors(node)
      .map((n) => ({ node: n, label: graph.getNodeAttribute(n, "label") || `node ${n}` }))
      .sort((a, b) => a.label.localeCompare(b.label));
    details.appendChild(el("h3", null, `Neighbours (${neighbours.length})`));
    const ul = el("ul", "neighbours");
    for (const n of neighbours.slice(0, MAX_NEIGHBOURS_LISTED)) {
      const li = el("li");
      const button = el("button", "link", n.label);
      button.addEventListener("click", () => focusNode(n.node));
      li.appendChild(button);
      ul.appendChild(li);
    }
    if (neighbours.length > MAX_NEIGHBOURS_LISTED)
      ul.appendChild(el("li", "more", `and ${neighbours.length - MAX_NEIGHBOURS_LISTED} more`));
    details.appendChild(ul);
  }

  function select(node) {
    state.selected = node;
    state.neighbours = node === null ? new Set() : new Set(graph.neighbors(node));
    showDetails(node);
    renderer.refresh({ skipIndexation: true });
  }

  /// Selects a node and moves the camera so that it sits in the middle of the view.
  function focusNode(node, duration = 500) {
    select(node);
    const display = renderer.getNodeDisplayData(node);
    if (!display) return Promise.resolve();
    // Close enough to read the neighbourhood, whatever the size of the graph.
    const ratio = Math.min(camera.ratio, Math.max(0.01, Math.min(0.6, Math.sqrt(30 / Math.max(count, 1)))));
    const target = { x: display.x, y: display.y, ratio };
    if (duration <= 0) {
      camera.setState(target);
      return Promise.resolve();
    }
    return camera.animate(target, { duration });
  }

  // Hover: a small card beside the pointer, one DOM element for the whole graph.
  const tooltip = document.getElementById("tooltip");
  renderer.on("enterNode", ({ node, event }) => {
    const index = Number(node);
    tooltip.replaceChildren(el("strong", null, graph.getNodeAttribute(node, "label") || `node ${index}`));
    let shown = 0;
    for (const p of properties) {
      if (!p.values.has(index) || shown >= 4) continue;
      const line = el("div");
      line.appendChild(el("span", "key", `${p.name}: `));
      line.appendChild(document.createTextNode(valueText(p.values.get(index))));
      tooltip.appendChild(line);
      ++shown;
    }
    const box = container.getBoundingClientRect();
    tooltip.style.left = `${box.left + event.x + 14}px`;
    tooltip.style.top = `${box.top + event.y + 14}px`;
    tooltip.hidden = false;
    container.style.cursor = "pointer";
  });
  renderer.on("leaveNode", () => {
    tooltip.hidden = true;
    container.style.cursor = "";
  });
  renderer.on("clickNode", ({ node }) => select(node));
  renderer.on("clickStage", () => select(null));

  // Search: folded labels, computed once on first use; prefix matches first.
  const search = document.getElementById("search");
  const suggestions = document.getElementById("suggestions");
  let folded = null;
  function matches(query) {
    if (!folded) folded = graph.mapNodes((n, a) => [n, fold(a.label || "")]);
    const q = fold(query.trim());
    if (!q) return [];
    const starts = [];
    const contains = [];
    for (const [n, text] of folded) {
      const at = text.indexOf(q);
      if (at < 0) continue;
      if (at === 0 || text[at - 1] === " ") starts.push(n);
      else contains.push(n);
      if (starts.length >= MAX_SUGGESTIONS) break;
    }
    return starts.concat(contains).slice(0, MAX_SUGGESTIONS);
  }
  function choose(node) {
    suggestions.replaceChildren();
    suggestions.hidden = true;
    search.value = graph.getNodeAttribute(node, "label") || "";
    focusNode(node);
  }
  search.addEventListener("input", () => {
    const found = matches(search.value);
    suggestions.replaceChildren();
    for (const n of found) {
      const li = el("li", null, graph.getNodeAttribute(n, "label") || `node ${n}`);
      li.addEventListener("mousedown", (ev) => {
        ev.preventDefault();
        choose(n);
      });
      suggestions.appendChild(li);
    }
    suggestions.hidden = found.length === 0;
  });
  // Arrow keys move through the suggestions, Enter takes the marked one (else the first).
  let marked = -1;
  const mark = (index) => {
    const items = suggestions.children;
    if (items.length === 0) return;
    marked = (index + items.length) % items.length;
    for (let k = 0; k < items.length; ++k) items[k].classList.toggle("marked", k === marked);
    items[marked].scrollIntoView({ block: "nearest" });
  };
  search.addEventListener("input", () => { marked = -1; });
  search.addEventListener("keydown", (ev) => {
    if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
      ev.preventDefault();
      mark(marked + (ev.key === "ArrowDown" ? 1 : -1));
    } else if (ev.key === "Enter") {
      const found = matches(search.value);
      if (found.length) choose(found[marked >= 0 && marked < found.length ? marked : 0]);
      else suggestions.hidden = true;
    } else if (ev.key === "Escape") {
      suggestions.hidden = true;
    }
  });
  search.addEventListener("blur", () => { suggestions.hidden = true; });
  document.addEventListener("keydown", (ev) => {
    if (ev.key === "Escape" && document.activeElement !== search) select(null);
  });

  document.getElementById("zoom-in").addEventListener("click", () => camera.animatedZoom({ duration: 300 }));
  document.getElementById("zoom-out").addEventListener("click", () => camera.animatedUnzoom({ duration: 300 }));
  document.getElementById("zoom-reset").addEventListener("click", () => camera.animatedReset({ duration: 300 }));

  // For scripted use (the browser test, the console): the renderer and a few actions.
  window.quendaView = Object.freeze({ renderer, graph, select, focusNode, matches, selected: () => state.selected, timing });
  document.body.dataset.ready = "true";
}

main().catch((error) => {
  const message = document.createElement("p");
  message.className = "failure";
  message.textContent = `The graph could not be shown: ${error.message}`;
  document.getElementById("graph").replaceChildren(message);
  document.body.dataset.ready = "failed";
  throw error;
});
