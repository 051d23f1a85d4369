// The platform's stock pictures and symbols, drawn here as SVG so they show
// without any emoji or symbol font. Each is a list of shapes on a 24×24 grid in
// the current text colour (style.css); "fill" shapes are solid, the others are
// outlines, and "knockout" ones are cut out of what is under them.
"use strict";

const personHead = ["circle", { cx: 12, cy: 9.5, r: 3.5 }];
const personBody = ["path", { d: "M5.5 18.5c1.2-3 3.7-4.5 6.5-4.5s5.3 1.5 6.5 4.5" }];

const iconShapes = {
  "info-circle": [
    ["circle", { cx: 12, cy: 12, r: 9 }],
    ["path", { d: "M12 11v6" }],
    ["circle", { cx: 12, cy: 7.5, r: 1.2, fill: true }],
  ],
  "check-circle-filled": [
    ["circle", { cx: 12, cy: 12, r: 10, fill: true }],
    ["path", { d: "M7.5 12.5l3 3 6-6.5", knockout: true }],
  ],
  "checkmark": [["path", { d: "M5 12.5l4.5 4.5L19 7" }]],
  "circle": [["circle", { cx: 12, cy: 12, r: 10.5 }]],
  "warning-triangle-filled": [
    ["path", { d: "M12 2.5L22 20.5H2z", fill: true }],
    ["path", { d: "M12 9v5.5", knockout: true }],
    ["circle", { cx: 12, cy: 17.5, r: 1.1, knockout: true, fill: true }],
  ],
  "person-circle": [["circle", { cx: 12, cy: 12, r: 10 }], personHead, personBody],
  "person-2-circle": [
    ["circle", { cx: 12, cy: 12, r: 10 }],
    ["circle", { cx: 9, cy: 10, r: 2.8 }],
    ["path", { d: "M3.8 17.5c1-2.6 3-3.8 5.2-3.8s4.2 1.2 5.2 3.8" }],
    ["circle", { cx: 15.5, cy: 9, r: 2.4 }],
    ["path", { d: "M14.5 13c2.6-.3 4.6.9 5.6 3.4" }],
  ],
  "lock": [
    ["rect", { x: 5, y: 10.5, width: 14, height: 10, rx: 2, fill: true }],
    ["path", { d: "M8 10.5V8a4 4 0 0 1 8 0v2.5" }],
  ],
  // The advanced options' table and field buttons.
  "plus": [["path", { d: "M12 5v14M5 12h14" }]],
  "minus": [["path", { d: "M5 12h14" }]],
  "arrow-clockwise": [
    ["path", { d: "M18.5 12a6.5 6.5 0 1 1-2-4.7" }],
    ["path", { d: "M17 3.5v4.5h-4.5" }],
  ],
  "application": [
    ["rect", { x: 3.5, y: 3.5, width: 17, height: 17, rx: 4.5, fill: true }],
    ["path", { d: "M8 15.5l4-8 4 8M9.5 12.5h5", knockout: true }],
  ],
  "dot-filled": [["circle", { cx: 12, cy: 12, r: 5, fill: true }]],
  "cross-circle-filled": [
    ["circle", { cx: 12, cy: 12, r: 10, fill: true }],
    ["path", { d: "M8.5 8.5l7 7M15.5 8.5l-7 7", knockout: true }],
  ],
  "lock-open": [
    ["rect", { x: 5, y: 10.5, width: 14, height: 10, rx: 2, fill: true }],
    ["path", { d: "M8 10.5V7a4 4 0 0 1 7.8-1.3" }],
  ],
};
// Filled variants: the same drawing on a solid disc.
for (const name of ["person-circle", "person-2-circle"]) {
  iconShapes[name + "-filled"] = [
    ["circle", { cx: 12, cy: 12, r: 11, fill: true }],
    ...iconShapes[name].slice(1).map(([tag, attributes]) => [tag, { ...attributes, knockout: true }]),
  ];
}

// The icon for a symbol name or a platform picture's name, or none.
function iconNamed(name) {
  if (!name) return null;
  const plain = name.split("@")[0]; // "person-circle-filled@secondaryLabelColor"
  if (iconShapes[plain]) return plain;
  if (/group/i.test(plain)) return "person-2-circle-filled";
  if (/application|file-icon/i.test(plain)) return "application"; // an application's icon
  if (/user|person|guest/i.test(plain)) return "person-circle-filled";
  return null;
}

// An <svg> drawing of the icon; `label` names it for assistive technology
// (none: it is decoration).
function drawIcon(name, label) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("class", "icon icon-" + name);
  if (label) {
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", label);
  } else {
    svg.setAttribute("aria-hidden", "true");
  }
  for (const [tag, attributes] of iconShapes[name] || []) {
    const shape = document.createElementNS(ns, tag);
    for (const [key, value] of Object.entries(attributes))
      if (key !== "fill" && key !== "knockout") shape.setAttribute(key, String(value));
    shape.setAttribute("class", (attributes.fill ? "solid" : "line") + (attributes.knockout ? " knockout" : ""));
    svg.append(shape);
  }
  return svg;
}
