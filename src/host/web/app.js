// Draws the pane's tree and posts what the person does back to the pane.
// Every value is put into the page as text (textContent, properties), never as
// markup; secure fields keep what is typed in this page only.
"use strict";

const base = location.pathname.endsWith("/") ? location.pathname : location.pathname + "/";
let sequence = 0;
let tree = null;
const secrets = new Map();  // path → what was typed in a secure field
const pending = new Map();  // path → values posted from a text field, not yet seen back
let commandKeys = new Set(); // letters that a button on screen takes with Command

// Actions go one after another, so a key pressed after typing meets what was typed;
// one that gets no answer stops holding up the next after a few seconds.
// The left and right Option keys held now: each action reports them.
const heldKeys = new Set();
for (const type of ["keydown", "keyup"]) {
  window.addEventListener(type, (event) => {
    if (event.code !== "AltLeft" && event.code !== "AltRight") return;
    if (type === "keydown") heldKeys.add(event.code); else heldKeys.delete(event.code);
  }, true);
}
window.addEventListener("blur", () => heldKeys.clear());

let posting = Promise.resolve();
function post(action) {
  const sent = { ...action, keys: [...heldKeys] };
  posting = posting.then(() => fetch(base + "action", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(sent),
    signal: AbortSignal.timeout(5000),
  })).catch(() => {});
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Marks the element that takes the keyboard for a node, so focus finds it again after a redraw.
function focusable(dom, path) {
  dom.dataset.focus = path;
  return dom;
}

// What assistive technology reads: the node's accessibility label, and for an
// error line that it is announced and which field it concerns.
function describe(dom, node) {
  if (node.accessibilityLabel && node.role === "image") dom.setAttribute("role", "img");
  if (node.accessibilityLabel && /^(image|button|menu|helpButton)$/.test(node.role))
    dom.setAttribute("aria-label", node.accessibilityLabel);
  if (node.error) {
    dom.setAttribute("role", "alert");
    dom.id = errorId(node);
  }
}

function errorId(node) {
  return "error-" + (node.identifier || node.path).replace(/[^A-Za-z0-9_-]/g, "_");
}

// Fields that an error line on screen concerns are marked invalid and described by it.
function markInvalidFields(root) {
  for (const line of root.querySelectorAll("[role=alert][data-error-field]")) {
    for (const field of root.querySelectorAll(`[data-identifier="${CSS.escape(line.dataset.errorField)}"]`)) {
      const input = field.matches("input, select") ? field : field.querySelector("input, select");
      if (!input) continue;
      input.setAttribute("aria-invalid", "true");
      input.setAttribute("aria-describedby", line.id);
    }
  }
}

function decorate(dom, node) {
  describe(dom, node);
  if (node.errorField) dom.dataset.errorField = node.errorField;
  if (node.color) dom.classList.add("color-" + node.color);
  if (node.font) dom.classList.add("font-" + node.font);
  if (node.help) dom.title = node.help;
  if (node.disabled) dom.classList.add("disabled");
  if (node.identifier) dom.dataset.identifier = node.identifier;
  dom.dataset.path = node.path;
  // A transparent node keeps its place; nobody reads what is not seen.
  const layout = node.layout || {};
  if (layout.opacity !== undefined) {
    dom.style.opacity = layout.opacity;
    if (Number(layout.opacity) === 0) dom.setAttribute("aria-hidden", "true");
  }
  // A group given a square frame (a detail sheet's picture) sizes the pictures inside it.
  const frame = /^(\d+(?:\.\d+)?)×(\d+(?:\.\d+)?)$/.exec(layout.frame || "");
  if (frame && frame[1] === frame[2] && dom.classList.contains("group")) {
    dom.classList.add("framed");
    dom.style.setProperty("--picture", frame[1] + "px");
  }
  if (node.hoverable) {
    dom.addEventListener("mouseenter", () => post({ kind: "hover", path: node.path, flag: true }));
    dom.addEventListener("mouseleave", () => post({ kind: "hover", path: node.path, flag: false }));
  }
  if (node.contextMenu) {
    dom.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      showMenu(event.clientX, event.clientY, node.contextMenu);
    });
  }
  if (node.overlays) {
    const wrapper = el("span", "zstack");
    wrapper.dataset.path = node.path;
    wrapper.append(dom);
    for (const overlay of node.overlays) wrapper.append(draw(overlay));
    return wrapper;
  }
  return dom;
}

function drawAll(nodes, into) {
  for (const node of nodes || []) into.append(draw(node));
  return into;
}

function labelOf(node, className) {
  return drawAll(node.label, el("span", className || "control-label"));
}

function closeMenus() {
  for (const menu of document.querySelectorAll(".menu-popup")) menu.remove();
}

function showMenu(x, y, items) {
  closeMenus();
  const menu = el("div", "menu-popup");
  menu.style.left = x + "px";
  menu.style.top = y + "px";
  drawAll(items, menu);
  document.body.append(menu);
}
document.addEventListener("click", (event) => {
  if (!event.target.closest(".menu-popup")) closeMenus();
});

function drawButton(node) {
  const button = focusable(el("button"), node.path);
  button.type = "button";
  drawAll(node.label, button);
  if (!node.label && node.title) button.textContent = node.title;
  // A button drawn as a picture alone is named in words.
  if (!button.textContent.trim()) {
    button.classList.add("image-button");
    if (!node.accessibilityLabel) button.setAttribute("aria-label", node.help || node.title || node.identifier || "Button");
  }
  button.disabled = !!node.disabled;
  if (node.buttonRole) button.classList.add(node.buttonRole);
  if (node.layout && node.layout.buttonStyle === "borderless") button.classList.add("borderless");
  if (node.shortcut && node.shortcut.key === "return" && !node.shortcut.command) button.classList.add("default");
  if (node.identifier === "info") button.classList.add("info");
  if (node.shortcut) button.setAttribute("aria-keyshortcuts", node.shortcut.description);
  if (node.shortcut && node.shortcut.command && node.shortcut.key.length === 1)
    commandKeys.add(node.shortcut.key.toLowerCase());
  button.addEventListener("click", () => {
    closeMenus();
    post({ kind: "tap", path: node.path });
  });
  return button;
}

function drawField(node, secure) {
  const row = el("label", "control");
  if (!node.labelsHidden) row.append(labelOf(node));
  const input = focusable(el("input"), node.path);
  input.type = secure ? "password" : "text";
  input.placeholder = node.prompt || "";
  input.disabled = !!node.disabled;
  input.dataset.path = node.path;
  input.autocomplete = "off";
  input.value = fieldValue(node, secure);
  input.addEventListener("focus", () => { if (!node.focused) post({ kind: "focus", path: node.path }); });
  input.addEventListener("input", () => {
    if (secure) {
      secrets.set(node.path, input.value);
    } else {
      const posted = pending.get(node.path) || [];
      posted.push(input.value);
      pending.set(node.path, posted);
    }
    post({ kind: "type", path: node.path, value: input.value });
  });
  row.append(input);
  return row;
}

// What a field shows: a value the pane sends back while typing is an echo; keep
// what is typed until it catches up. Secure values stay in this page.
function fieldValue(node, secure) {
  if (secure) return secrets.get(node.path) || "";
  const posted = pending.get(node.path) || [];
  const seen = posted.indexOf(node.value);
  if (seen >= 0) posted.splice(0, seen + 1); else posted.length = 0;
  const keepLocal = posted.length > 0 && document.activeElement && document.activeElement.dataset.path === node.path;
  if (posted.length === 0) pending.delete(node.path);
  return keepLocal ? document.activeElement.value : node.value;
}

function drawToggle(node) {
  const row = el("label", "control");
  if (!node.labelsHidden) row.append(labelOf(node));
  const input = focusable(el("input"), node.path);
  input.type = "checkbox";
  if (node.style === "switch") input.className = "switch";
  input.checked = !!node.isOn;
  input.disabled = !!node.disabled;
  input.addEventListener("change", () => {
    const wanted = input.checked;
    input.checked = !!node.isOn; // the pane decides; a new tree shows what it did
    post({ kind: "toggle", path: node.path, value: wanted ? "true" : "false" });
  });
  row.append(input);
  return row;
}

function drawPicker(node) {
  const row = el("div", "control");
  if (!node.labelsHidden && node.label) row.append(labelOf(node));
  if (node.labelsHidden && node.title) row.setAttribute("aria-label", node.title);
  const options = node.children || [];
  if (node.style === "inline") {
    const group = el("div", "radio-group");
    for (const option of options) {
      const choice = el("label", "control");
      const radio = focusable(el("input"), option.path);
      radio.type = "radio";
      radio.name = node.path;
      radio.checked = !!option.selected;
      radio.disabled = !!(node.disabled || option.disabled);
      radio.addEventListener("change", () => {
        radio.checked = !!option.selected;
        post({ kind: "choose", path: node.path, value: option.path });
      });
      choice.append(radio, option.label ? labelOf(option) : el("span", "control-label", option.title || ""));
      group.append(choice);
    }
    row.append(group);
  } else {
    const select = focusable(el("select"), node.path);
    select.disabled = !!node.disabled;
    if (node.title) select.setAttribute("aria-label", node.title);
    fillOptions(select, node);
    // A long picker has its selected option only, until a person goes to open it.
    if (node.rows) {
      const open = () => openPicker(node.path);
      for (const event of ["focus", "pointerdown", "keydown"]) select.addEventListener(event, open);
      select.addEventListener("blur", () => setTimeout(() => closePicker(node.path)));
    }
    select.addEventListener("change", () => {
      const wanted = select.value;
      const now = index.get(node.path)?.node || node;
      const current = (now.children || []).find((option) => option.selected);
      select.value = current ? current.path : "";
      post({ kind: "choose", path: node.path, value: wanted });
    });
    row.append(select);
  }
  return row;
}

function fillOptions(select, node) {
  const items = (node.children || []).map((option) => {
    const item = el("option", "", option.title || "");
    item.value = option.path;
    item.selected = !!option.selected;
    item.disabled = !!option.disabled;
    return item;
  });
  select.replaceChildren(...items);
}

function sectionRow(child) {
  const row = el("div", "row");
  row.dataset.key = child.path;
  row.append(draw(child));
  // A table draws its accessories itself, as its accessory bar; a section, as its action area.
  if (child.role !== "table" && child.role !== "section") drawAll(child.accessories, row);
  return row;
}

function drawSection(node) {
  const section = el("section", "section");
  if (node.header) section.append(drawAll(node.header, el("div", "section-header")));
  const body = keyedContainer(el("div", "section-body"), node);
  for (const child of node.children || []) appendRow(body, sectionRow(child));
  body.hidden = !(node.children || []).length && !node.rows;
  section.append(body);
  if (node.footer) section.append(drawAll(node.footer, el("div", "section-footer")));
  if (node.accessories) section.append(drawAll(node.accessories, el("div", "section-actions")));
  return section;
}

function listRow(row) {
  const line = drawAll(row.role === "row" ? row.children : [row], el("div", "list-row"));
  line.dataset.key = row.path;
  if (row.selected) line.classList.add("selected");
  if (row.selectable) {
    line.addEventListener("click", () => post({ kind: "tap", path: row.path }));
    // Reached with Tab, chosen with Space.
    focusable(line, row.path).tabIndex = 0;
    line.addEventListener("keydown", (event) => {
      if (event.key !== " ") return;
      event.preventDefault();
      post({ kind: "tap", path: row.path });
    });
  }
  return line;
}

// The element a parent's children go in; a lazy one gets room for the rows it lacks.
function keyedContainer(dom, node) {
  dom.dataset.children = node.path;
  if (node.rows) {
    dom.dataset.lazy = node.path;
    const before = el("div", "lazy-gap");
    before.dataset.gap = "before";
    const after = el("div", "lazy-gap");
    after.dataset.gap = "after";
    dom.append(before, after);
  }
  return dom;
}

// A child as its parent draws it (a section's row, a list's line, or itself).
function drawKeyed(parent, child) {
  if (parent && parent.role === "section") return sectionRow(child);
  if (parent && parent.role === "list") return listRow(child);
  return draw(child);
}

function drawImage(node) {
  if (node.src && node.src.startsWith("data:image/")) {
    const image = el("img", "picture");
    image.src = node.src;
    image.alt = "";
    if (node.layout && node.layout.clip === "circle") image.classList.add("circle");
    // A picture drawn at a size of its own (a preview) rather than a row's.
    if (node.width) image.style.width = node.width + "px";
    if (node.height) image.style.height = node.height + "px";
    return image;
  }
  // The platform's own pictures (generic user, group icon) have no pixels here: drawn as icons.
  const symbol = el("span", "symbol");
  const icon = iconNamed(node.symbol) || iconNamed(node.imageName);
  if (icon) symbol.append(drawIcon(icon, node.accessibilityLabel));
  else if (node.symbol) symbol.textContent = "●";
  if (node.imageName && !node.symbol) symbol.classList.add("picture");
  if (node.layout && node.layout.stroke) symbol.classList.add("thin");
  return symbol;
}

function drawTable(node) {
  const table = el("table");
  const layout = node.layout || {};
  if (node.header && layout.headersHidden !== "true") {
    const head = el("tr");
    for (const column of node.header) head.append(drawAll([column], el("th")));
    table.append(head);
  }
  for (const row of node.children || []) {
    const line = el("tr");
    for (const cell of row.children || []) line.append(drawAll([cell], el("td")));
    if (row.selectable) {
      // A click selects the row alone; with Command or Control it joins or leaves the selection.
      line.setAttribute("aria-selected", row.selected ? "true" : "false");
      if (row.selected) line.classList.add("selected");
      // Editing a row from the keyboard selects it, so Remove can reach it.
      line.addEventListener("focusin", () => { if (!row.selected) post({ kind: "tap", path: row.path }); });
      line.addEventListener("click", (event) => {
        if (event.target.closest("input")) return;
        post(event.metaKey || event.ctrlKey ? { kind: "toggle", path: row.path } : { kind: "tap", path: row.path });
      });
    }
    table.append(line);
  }
  if (!node.accessories) return table;
  // The table with its accessory bar under it.
  const box = el("div", "table-box");
  if (table.querySelector("[aria-selected]")) table.setAttribute("role", "grid");
  const scroller = el("div", "table-scroll");
  const height = /×(\d+(\.\d+)?)$/.exec(layout.frame || "");
  if (height) scroller.style.height = height[1] + "px";
  scroller.append(table);
  box.append(scroller, drawAll(node.accessories, el("div", "accessory-bar")));
  return box;
}

// A determinate circular indicator: a ring filled to `fraction` of its round.
function drawRing(fraction) {
  const ns = "http://www.w3.org/2000/svg";
  const ring = el("span", "ring");
  ring.setAttribute("role", "progressbar");
  ring.setAttribute("aria-label", "Progress");
  ring.setAttribute("aria-valuemin", "0");
  ring.setAttribute("aria-valuemax", "100");
  const percent = Math.round(Math.max(0, Math.min(1, fraction)) * 100);
  ring.setAttribute("aria-valuenow", String(percent));
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  for (const [className, share] of [["track", 1], ["value", percent / 100]]) {
    const circle = document.createElementNS(ns, "circle");
    circle.setAttribute("cx", "12");
    circle.setAttribute("cy", "12");
    circle.setAttribute("r", "9");
    circle.setAttribute("pathLength", "100");
    circle.setAttribute("class", className);
    circle.setAttribute("stroke-dasharray", `${share * 100} 100`);
    svg.append(circle);
  }
  ring.append(svg);
  return ring;
}

function draw(node) {
  let dom;
  switch (node.role) {
    case "text": dom = el("span", "text", node.text || ""); break;
    case "label": dom = keyedContainer(drawAll(node.children, el("span", "hstack")), node); break;
    case "image": dom = drawImage(node); break;
    case "button": dom = drawButton(node); break;
    case "helpButton":
      dom = focusable(el("button", "help", "?"), node.path);
      dom.type = "button";
      dom.setAttribute("aria-label", "Help");
      dom.addEventListener("click", () => post({ kind: "tap", path: node.path }));
      break;
    case "toggle": dom = drawToggle(node); break;
    case "picker": dom = drawPicker(node); break;
    case "textField": dom = drawField(node, false); break;
    case "secureField": dom = drawField(node, true); break;
    case "form": dom = keyedContainer(drawAll(node.children, el("div", "form")), node); break;
    case "section": dom = drawSection(node); break;
    case "list": {
      dom = keyedContainer(el("div", "list"), node);
      for (const row of node.children || []) appendRow(dom, listRow(row));
      break;
    }
    case "table": dom = drawTable(node); break;
    case "hstack": dom = keyedContainer(drawAll(node.children, el("div", "hstack")), node); break;
    case "vstack": dom = keyedContainer(drawAll(node.children, el("div", "vstack")), node); break;
    case "zstack": dom = keyedContainer(drawAll(node.children, el("div", "zstack")), node); break;
    case "spacer": dom = el("span", "spacer"); break;
    case "progress":
      if (node.progress !== undefined && node.style === "circular") {
        dom = drawRing(node.progress);
      } else if (node.progress !== undefined) {
        dom = el("progress");
        dom.max = 1;
        dom.value = node.progress;
      } else {
        dom = el("span", "spinner");
        dom.setAttribute("role", "progressbar");
        dom.setAttribute("aria-label", node.accessibilityLabel || "In progress");
      }
      break;
    case "menu": {
      dom = focusable(el("button"), node.path);
      dom.type = "button";
      drawAll(node.label, dom);
      dom.disabled = !!node.disabled;
      dom.addEventListener("click", (event) => {
        event.stopPropagation();
        const box = dom.getBoundingClientRect();
        showMenu(box.left, box.bottom, node.children);
      });
      break;
    }
    case "labeledRow": {
      dom = el("div", "labeled");
      dom.append(labelOf(node, "control-label"), drawAll(node.children, el("div", "content")));
      break;
    }
    case "restriction": dom = el("span", "restriction", node.text || ""); break;
    default: dom = keyedContainer(drawAll(node.children, el("div", "group")), node);
  }
  return decorate(dom, node);
}

function drawToolbar(items) {
  const bar = el("div", "toolbar");
  const automatic = el("div", "automatic");
  bar.append(automatic);
  for (const item of items) {
    if (item.placement === "cancellation" || item.placement === "confirmation") continue;
    automatic.append(draw(item));
  }
  for (const placement of ["cancellation", "confirmation"])
    for (const item of items) if (item.placement === placement) bar.append(draw(item));
  return bar;
}

// Toolbar items of a sheet's content, wherever they are declared.
function toolbarItems(node, into) {
  if (!node) return into;
  for (const item of node.toolbar || []) into.push(item);
  for (const child of node.children || []) toolbarItems(child, into);
  return into;
}

// The first accessibility label in a layer's content: the sheet's own name.
function accessibilityLabelIn(nodes) {
  for (const node of nodes || []) {
    if (node.accessibilityLabel && node.role !== "button" && node.role !== "image") return node.accessibilityLabel;
    const inner = accessibilityLabelIn(node.children);
    if (inner) return inner;
  }
  return "";
}

// A dialog is named by its content's label, else by its first heading or text.
function nameDialog(dialog, layer) {
  const named = layer.accessibilityLabel || accessibilityLabelIn(layer.children);
  const heading = dialog.querySelector(".section-header, .alert-title, .text");
  const name = named || (heading ? heading.textContent.trim() : "") || layer.text || "";
  if (name) dialog.setAttribute("aria-label", name);
}

function dialogNamed(className, role, layer) {
  const dialog = el("div", className);
  dialog.setAttribute("role", role);
  dialog.setAttribute("aria-modal", "true");
  dialog.dataset.layer = layer.path;
  return dialog;
}

const maxUploadBytes = 10 * 1024 * 1024;
function localPicture(layer) {
  const label = el("label", "local-file", "From this computer: ");
  const input = focusable(el("input"), layer.path + "/local");
  input.type = "file";
  input.accept = "image/png,image/jpeg";
  const problem = el("div", "alert-message");
  problem.setAttribute("role", "alert");
  input.addEventListener("change", () => {
    const file = input.files && input.files[0];
    problem.textContent = "";
    if (!file) return;
    if (file.size > maxUploadBytes) {
      problem.textContent = "The picture is larger than 10 MB.";
      return;
    }
    fetch(base + "upload", {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream", "X-File-Name": encodeURIComponent(file.name) },
      body: file,
    }).then((response) => {
      if (!response.ok) problem.textContent = "The picture could not be sent.";
    });
  });
  label.append(input);
  const box = el("div", "local-picture");
  box.append(label, problem);
  return box;
}

function drawLayer(layer) {
  const backdrop = el("div", "backdrop");
  backdrop.dataset.path = layer.path;
  let dialog;
  if (layer.role === "sheet") {
    const sheet = dialog = dialogNamed("sheet", "dialog", layer);
    sheet.dataset.window = layer.window;
    sheet.append(drawAll(layer.children, el("div", "sheet-content")));
    const items = toolbarItems(layer, []);
    if (items.length) sheet.append(drawToolbar(items));
    backdrop.append(sheet);
  } else if (layer.role === "alert") {
    const alert = dialog = dialogNamed("alert", "alertdialog", layer);
    // A critical alert carries the caution badge.
    if (layer.layout && layer.layout.severity === "critical") {
      alert.classList.add("critical");
      alert.append(el("div", "alert-caution"));
      alert.lastChild.append(drawIcon("warning-triangle-filled", "Caution"));
    }
    if (!(layer.layout && layer.layout.titleVisibility === "hidden"))
      alert.append(el("div", "alert-title", layer.text || ""));
    const buttons = el("div", "alert-buttons");
    for (const child of layer.children || []) {
      if (child.role === "image") {
        // The alert's icon, drawn above its title.
        const icon = el("div", "alert-icon");
        icon.append(draw(child));
        alert.prepend(icon);
        continue;
      }
      if (child.role === "text") {
        const message = alert.appendChild(el("div", "alert-message", child.text || ""));
        message.id = "message-" + layer.path.replace(/[^A-Za-z0-9_-]/g, "_");
        alert.setAttribute("aria-describedby", message.id);
      } else buttons.append(draw(child));
    }
    alert.append(buttons);
    backdrop.append(alert);
  } else if (layer.role === "fileChooser") {
    const chooser = dialog = dialogNamed("chooser", "dialog", layer);
    chooser.append(el("div", "alert-title", layer.text || ""));
    const path = focusable(el("input"), layer.path + "/path");
    path.type = "text";
    path.placeholder = "/path/to/file";
    path.setAttribute("aria-label", "Path");
    const choose = focusable(el("button", "default", "Choose"), layer.path + "/choose");
    choose.type = "button";
    choose.addEventListener("click", () => post({ kind: "chooseFile", value: path.value }));
    const cancel = focusable(el("button", "", "Cancel"), layer.path + "/cancel");
    cancel.type = "button";
    cancel.addEventListener("click", () => post({ kind: "chooseFile", value: "" }));
    chooser.append(path);
    // A picture chooser also takes a file from this computer: sent to the pane, which stores and checks it.
    const types = ((layer.layout && layer.layout.allowedTypes) || "").split(",");
    if (types.includes("public.png") || types.includes("public.jpeg")) chooser.append(localPicture(layer));
    chooser.append(el("div", "toolbar"));
    chooser.lastChild.append(cancel, choose);
    backdrop.append(chooser);
  }
  if (dialog) {
    nameDialog(dialog, layer);
    markInvalidFields(dialog);
  }
  return backdrop;
}

// Where the keyboard is: the focused element's path and its text selection.
function focusNow() {
  const active = document.activeElement;
  const path = active && active.dataset ? active.dataset.focus : undefined;
  if (!path) return null;
  const selection = "selectionStart" in active && active.selectionStart !== null;
  return { path, selection: selection ? [active.selectionStart, active.selectionEnd] : null };
}

function focusAt(path, selection) {
  const again = path && document.querySelector(`[data-focus="${CSS.escape(path)}"]`);
  if (!again || again.disabled || again.closest("[inert]")) return false;
  again.focus();
  if (selection && again.setSelectionRange) again.setSelectionRange(selection[0], selection[1]);
  return document.activeElement === again;
}

// A dialog that opens takes the keyboard into its first field (or its default
// button); one that closes gives it back to what opened it.
const openers = new Map(); // layer path → the path focused when it opened
function moveFocus(before, previousLayers, layers) {
  const now = new Set(layers.map((layer) => layer.path));
  let handBack = null;
  for (const path of previousLayers) {
    if (now.has(path)) continue;
    handBack = openers.get(path) || handBack;
    openers.delete(path);
  }
  const opened = layers.filter((layer) => !previousLayers.includes(layer.path));
  // A dialog that replaces another (the prompt, then its sheet) hands back to the first one's opener.
  const stillShown = before && document.querySelector(`[data-focus="${CSS.escape(before.path)}"]`);
  for (const layer of opened) openers.set(layer.path, stillShown ? before.path : handBack);
  if (opened.length) {
    const top = document.querySelector(`[data-layer="${CSS.escape(opened[opened.length - 1].path)}"]`);
    const first = top && (top.querySelector("input:not(:disabled), select:not(:disabled)") ||
                          top.querySelector("button.default:not(:disabled)") ||
                          top.querySelector("button:not(:disabled)"));
    if (first) first.focus();
    return;
  }
  if (before && focusAt(before.path, before.selection)) return;
  if (handBack) focusAt(handBack);
}

let shownLayers = [];

// The update loop. The page keeps the tree it was sent (`tree`, and `index`:
// path → {node, parent}); the pane sends it whole once, then patches keyed by
// path, applied to the elements in place so focus, caret, scrolling and what
// is being typed survive.
const pageId = [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, "0")).join("");
let index = new Map();

// A subtree comes with its root's path; the nodes inside carry theirs after
// their parent's ("sub"), joined here.
function expandPaths(node) {
  for (const [name, value] of Object.entries(node))
    if (Array.isArray(value) && name !== "paletteColors")
      for (const child of value) {
        if (!child || typeof child !== "object") continue;
        if (typeof child.sub === "string") {
          child.path = node.path + "/" + child.sub;
          delete child.sub;
        }
        if (child.path) expandPaths(child);
      }
  return node;
}

function indexNode(node, parent) {
  index.set(node.path, { node, parent });
  for (const [name, value] of Object.entries(node))
    if (Array.isArray(value) && name !== "paletteColors")
      for (const child of value) if (child && typeof child === "object" && child.path) indexNode(child, node);
}

function forget(node) {
  index.delete(node.path);
  for (const [name, value] of Object.entries(node))
    if (Array.isArray(value) && name !== "paletteColors")
      for (const child of value) if (child && typeof child === "object" && child.path) forget(child);
}

// The slot of `parent` that holds the node at `path`.
function slotOf(parent, path) {
  for (const [name, value] of Object.entries(parent))
    if (Array.isArray(value) && value.some((child) => child && child.path === path)) return value;
  return null;
}

function layerIndexOf(path) {
  let entry = index.get(path);
  while (entry && entry.parent !== tree) entry = index.get(entry.parent.path);
  return entry ? tree.layers.indexOf(entry.node) : -1;
}

function escaped(path) {
  return CSS.escape(path);
}
function containerOf(path) {
  return document.querySelector(`[data-children="${escaped(path)}"]`);
}
function keyedElement(container, path) {
  for (const child of container.children) if (child.dataset.key === path || child.dataset.path === path) return child;
  return null;
}
function anchorIn(container, before) {
  if (before !== null && before !== undefined) return keyedElement(container, before);
  return container.querySelector(":scope > [data-gap=after]");
}
function appendRow(container, element) {
  container.insertBefore(element, container.querySelector(":scope > [data-gap=after]"));
}

function drawMain() {
  const main = tree.layers[0] || { children: [] };
  const content = drawAll(main.children, el("div", "window"));
  content.dataset.path = main.path || "";
  const items = toolbarItems(main, []);
  if (items.length) content.append(drawToolbar(items));
  document.getElementById("pane").replaceChildren(content);
}

function drawLayers() {
  drawMain();
  document.getElementById("layers").replaceChildren(...tree.layers.slice(1).map(drawLayer));
}

function redrawLayer(at) {
  if (at === 0) return drawMain();
  const layer = tree.layers[at];
  const old = document.querySelector(`#layers > [data-path="${escaped(layer.path)}"]`);
  if (old) old.replaceWith(drawLayer(layer));
  else drawLayers();
}

// A layer's toolbar collects items from anywhere in it: drawn again after a change there.
function refreshToolbar(at) {
  const layer = tree.layers[at];
  if (!layer) return;
  const holder = at === 0 ? document.querySelector("#pane > .window")
    : document.querySelector(`#layers > [data-path="${escaped(layer.path)}"] > .sheet`);
  if (!holder) return;
  const old = holder.querySelector(":scope > .toolbar");
  const items = toolbarItems(layer, []);
  const bar = items.length ? drawToolbar(items) : null;
  if (old && bar) old.replaceWith(bar);
  else if (old) old.remove();
  else if (bar) holder.append(bar);
}

// Draws the node at `path` again from the tree (or the nearest ancestor the page drew).
function redraw(path) {
  for (let entry = index.get(path); entry; entry = index.get(entry.parent.path)) {
    if (entry.parent === tree) return redrawLayer(tree.layers.indexOf(entry.node));
    const container = containerOf(entry.parent.path);
    const keyed = container && keyedElement(container, entry.node.path);
    if (keyed) return keyed.replaceWith(drawKeyed(entry.parent, entry.node));
    const own = document.querySelector(`[data-path="${escaped(entry.node.path)}"]`);
    if (own && !own.closest(".toolbar")) return own.replaceWith(draw(entry.node));
    if (own) return own.replaceWith(draw(entry.node));
  }
  drawLayers();
}

// A field being typed into is updated where it is, so its caret stays.
function updateFieldInPlace(node) {
  if (node.role !== "textField" && node.role !== "secureField") return false;
  const input = document.activeElement;
  if (!input || input.tagName !== "INPUT" || input.dataset.focus !== node.path) return false;
  input.placeholder = node.prompt || "";
  input.disabled = !!node.disabled;
  const value = fieldValue(node, node.role === "secureField");
  if (input.value !== value) input.value = value;
  const row = input.closest("label.control");
  const label = row && row.querySelector(":scope > .control-label");
  if (label) label.replaceWith(labelOf(node));
  return true;
}

// A long picker's options arrive while its menu may be open: they go into the
// same select, which a redraw would close.
function updatePickerInPlace(before, node) {
  if (node.role !== "picker" || !node.rows || !before.rows || node.style === "inline") return false;
  const same = (key) => JSON.stringify(before[key] ?? null) === JSON.stringify(node[key] ?? null);
  if (!["label", "title", "help", "disabled", "identifier", "labelsHidden"].every(same)) return false;
  const select = document.querySelector(`select[data-focus="${escaped(node.path)}"]`);
  if (!select) return false;
  fillOptions(select, node);
  return true;
}

const operations = {
  replace(op) {
    const entry = index.get(op.path);
    if (!entry) throw new Error("no node " + op.path);
    const slot = entry.parent === tree ? tree.layers : slotOf(entry.parent, op.path);
    expandPaths(op.node);
    slot[slot.indexOf(entry.node)] = op.node;
    forget(entry.node);
    indexNode(op.node, entry.parent);
    if (!updateFieldInPlace(op.node) && !updatePickerInPlace(entry.node, op.node)) redraw(op.path);
  },
  insert(op) {
    const parent = op.parent === "" ? tree : index.get(op.parent)?.node;
    if (!parent) throw new Error("no node " + op.parent);
    const siblings = parent === tree ? tree.layers : (parent.children = parent.children || []);
    const at = op.before === null ? siblings.length : siblings.findIndex((child) => child.path === op.before);
    if (at < 0) throw new Error("no sibling " + op.before);
    siblings.splice(at, 0, expandPaths(op.node));
    indexNode(op.node, parent);
    if (parent === tree) return at === 0 ? drawLayers() : document.getElementById("layers").insertBefore(
      drawLayer(op.node), document.getElementById("layers").children[at - 1] || null);
    const container = containerOf(parent.path);
    if (!container) return redraw(parent.path);
    container.hidden = false;
    container.insertBefore(drawKeyed(parent, op.node), anchorIn(container, op.before));
  },
  move(op) {
    const entry = index.get(op.path);
    if (!entry) throw new Error("no node " + op.path);
    const siblings = entry.parent === tree ? tree.layers : entry.parent.children;
    siblings.splice(siblings.indexOf(entry.node), 1);
    const at = op.before === null ? siblings.length : siblings.findIndex((child) => child.path === op.before);
    siblings.splice(at, 0, entry.node);
    if (entry.parent === tree) return drawLayers();
    const container = containerOf(entry.parent.path);
    const moved = container && keyedElement(container, op.path);
    if (!moved) return redraw(entry.parent.path);
    container.insertBefore(moved, anchorIn(container, op.before));
  },
  remove(op) {
    const entry = index.get(op.path);
    if (!entry) throw new Error("no node " + op.path);
    const slot = entry.parent === tree ? tree.layers : slotOf(entry.parent, op.path);
    slot.splice(slot.indexOf(entry.node), 1);
    forget(entry.node);
    if (entry.parent === tree) {
      const old = document.querySelector(`#layers > [data-path="${escaped(op.path)}"]`);
      return old ? old.remove() : drawLayers();
    }
    const container = containerOf(entry.parent.path);
    const gone = container && keyedElement(container, op.path);
    if (gone) gone.remove();
    else redraw(entry.parent.path);
  },
  rows(op) {
    const entry = index.get(op.path);
    if (!entry) throw new Error("no node " + op.path);
    entry.node.rows = { first: op.first, total: op.total, estimate: op.estimate };
  },
};

// What follows any update: the undo item, the keys buttons take, the secrets
// of fields gone, the focus and caret, and the room for rows not sent.
function settle(focus) {
  const layers = tree.layers || [];
  document.getElementById("pane").inert = layers.length > 1;
  const undo = document.getElementById("undo");
  undo.hidden = !tree.undo;
  undo.textContent = tree.undo ? "Undo " + tree.undo : "";
  commandKeys = new Set();
  for (const { node } of index.values())
    if (node.role === "button" && node.shortcut && node.shortcut.command && node.shortcut.key.length === 1)
      commandKeys.add(node.shortcut.key.toLowerCase());
  for (const path of [...secrets.keys()]) if (!index.has(path)) secrets.delete(path);
  // An error line that a patch brought or took away marks its fields again.
  for (const input of document.querySelectorAll("input[aria-invalid], select[aria-invalid]")) {
    input.removeAttribute("aria-invalid");
    input.removeAttribute("aria-describedby");
  }
  markInvalidFields(document.getElementById("pane"));
  markInvalidFields(document.getElementById("layers"));
  const presented = layers.slice(1);
  const active = document.activeElement;
  if (!focus || !active || active.dataset.focus !== focus.path || presented.length !== shownLayers.length)
    moveFocus(focus, shownLayers, presented);
  shownLayers = presented.map((layer) => layer.path);
  sizeGaps();
  reportViewport();
}

function applyTree(whole) {
  const focus = focusNow();
  tree = whole;
  tree.layers = tree.layers || [];
  index = new Map();
  for (const layer of tree.layers) indexNode(expandPaths(layer), tree);
  drawLayers();
  settle(focus);
}

function applyPatch(answer) {
  const focus = focusNow();
  const touched = new Set();
  for (const op of answer.patch) {
    operations[op.op](op);
    const at = layerIndexOf(op.path || op.parent || "");
    if (at >= 0) touched.add(at);
  }
  for (const at of touched) refreshToolbar(at);
  tree.revision = answer.revision;
  tree.undo = answer.undo;
  settle(focus);
}

// Lazy lists: the rows not sent take the room they would, at the height the
// rows sent have (or the pane's estimate), and the page asks for the rows it shows.
// A window sent without rows (the pane is still making them) keeps the height
// last measured, so the scroll position keeps meaning the same rows.
const measuredRowHeights = new Map();
function rowHeight(container, node) {
  const rows = [...container.children].filter((child) => !child.dataset.gap);
  if (!rows.length) return measuredRowHeights.get(node.path) || node.rows.estimate || 28;
  const first = rows[0].getBoundingClientRect();
  const last = rows[rows.length - 1].getBoundingClientRect();
  const height = Math.max(8, (last.bottom - first.top) / rows.length);
  measuredRowHeights.set(node.path, height);
  return height;
}

function sizeGaps() {
  for (const container of document.querySelectorAll("[data-lazy]")) {
    const entry = index.get(container.dataset.lazy);
    if (!entry || !entry.node.rows) continue;
    const { first, total } = entry.node.rows;
    const realized = (entry.node.children || []).length;
    const height = rowHeight(container, entry.node);
    container.querySelector(":scope > [data-gap=before]").style.height = first * height + "px";
    container.querySelector(":scope > [data-gap=after]").style.height = Math.max(0, total - first - realized) * height + "px";
  }
}

// The long pickers whose options the page asks for: the one a person is in.
const openPickers = new Set();
function openPicker(path) {
  if (openPickers.has(path)) return;
  openPickers.add(path);
  reportViewport();
}
function closePicker(path) {
  const focused = document.activeElement;
  if (focused && focused.dataset && focused.dataset.focus === path) return; // drawn again, still in it
  if (openPickers.delete(path)) reportViewport(true);
}

let asked = "";
// `changed`: send what the page asks for even if it has all of it (a picker closed).
function reportViewport(changed = false) {
  const rows = {};
  let wanted = false;
  for (const path of openPickers) {
    const entry = index.get(path);
    if (!entry || !entry.node.rows) {
      openPickers.delete(path);
      continue;
    }
    const { first, total } = entry.node.rows;
    rows[path] = [0, total];
    if (first > 0 || (entry.node.children || []).length < total) wanted = true;
  }
  for (const container of document.querySelectorAll("[data-lazy]")) {
    const entry = index.get(container.dataset.lazy);
    if (!entry || !entry.node.rows) continue;
    const { first, total } = entry.node.rows;
    const realized = (entry.node.children || []).length;
    const height = rowHeight(container, entry.node);
    const top = container.getBoundingClientRect().top;
    const from = Math.max(0, Math.min(total, Math.floor(-top / height)));
    const to = Math.max(from, Math.min(total, Math.ceil((window.innerHeight - top) / height)));
    rows[entry.node.path] = [from, to];
    if (from < first || to > first + realized) wanted = true;
  }
  const body = JSON.stringify({ page: pageId, rows });
  if ((!wanted && !changed) || body === asked) return;
  asked = body;
  sendViewport(body);
}

// One report at a time, the latest next: two sent at once may arrive the other
// way round, and the server would keep the older one.
let viewportSending = false;
let viewportNext = null;
function sendViewport(body) {
  if (viewportSending) {
    viewportNext = body;
    return;
  }
  viewportSending = true;
  fetch(base + "viewport", { method: "POST", headers: { "Content-Type": "application/json" }, body })
    .then((response) => { if (response.status === 404) asked = ""; })
    .catch(() => { asked = ""; })
    .finally(() => {
      viewportSending = false;
      const next = viewportNext;
      viewportNext = null;
      if (next) sendViewport(next);
    });
}

let viewportFrame = 0;
function viewportMoved() {
  if (viewportFrame) return;
  viewportFrame = requestAnimationFrame(() => {
    viewportFrame = 0;
    reportViewport();
  });
}
window.addEventListener("scroll", viewportMoved, { passive: true });
window.addEventListener("resize", viewportMoved);


document.getElementById("undo").addEventListener("click", () => post({ kind: "undo" }));

// Return on a focused button presses that button, as Space does (the browser
// clicks it); elsewhere it is the default button's.
function takesReturn(target) {
  return !!(target && target.closest && target.closest("button, a[href], summary"));
}

// Tab goes round the frontmost dialog instead of leaving it for the page behind.
function keepTabInDialog(event) {
  const dialogs = document.querySelectorAll("#layers [data-layer]");
  const top = dialogs[dialogs.length - 1];
  if (!top) return;
  const stops = [...top.querySelectorAll("input, select, button, [tabindex]")]
    .filter((stop) => !stop.disabled && stop.tabIndex >= 0 && stop.getClientRects().length);
  if (!stops.length) return;
  const at = stops.indexOf(document.activeElement);
  const next = at < 0 ? 0 : event.shiftKey ? (at === 0 ? stops.length - 1 : -1) : (at === stops.length - 1 ? 0 : -1);
  if (next < 0) return;
  event.preventDefault();
  stops[next].focus();
}

document.addEventListener("keydown", (event) => {
  if (event.key === "Tab") return keepTabInDialog(event);
  const keys = { Enter: "return", Escape: "escape" };
  let key = keys[event.key];
  const command = event.metaKey || event.ctrlKey;
  if (key === "return" && !command && !event.altKey && takesReturn(event.target)) return;
  if (key === "escape" && document.querySelector(".menu-popup")) {
    closeMenus();
    event.preventDefault();
    return;
  }
  // Other Command keys (copy, paste…) stay the browser's.
  if (!key && command && event.key.length === 1 && commandKeys.has(event.key.toLowerCase())) key = event.key;
  if (!key) return;
  event.preventDefault();
  post({ kind: "pressKey", value: key, command, shift: event.shiftKey, option: event.altKey });
});

// Says why the window no longer answers: the program stopped, or it runs again
// under a new address (this one's token is refused); true when it will not come back here.
function showOffline(status) {
  const offline = document.getElementById("offline");
  const restarted = status === 403;
  offline.replaceChildren(
    el("strong", "", restarted ? "Accounts was restarted." : "Accounts has stopped."),
    el("span", "", restarted ? " This address is no longer valid: open the new address that accounts-pane printed."
                             : " Start accounts-pane again and open the new address it prints."));
  offline.hidden = false;
  document.body.classList.add("offline");
  document.getElementById("pane").inert = true;
  document.getElementById("layers").inert = true;
  return restarted;
}

function showOnline() {
  const offline = document.getElementById("offline");
  if (!offline.hidden) {
    offline.hidden = true;
    document.body.classList.remove("offline");
    document.getElementById("pane").inert = !!tree && (tree.layers || []).length > 1;
    document.getElementById("layers").inert = false;
  }
}

async function poll() {
  for (;;) {
    try {
      const response = await fetch(base + "tree?after=" + sequence + "&page=" + pageId, { cache: "no-store" });
      if (!response.ok) throw Object.assign(new Error(String(response.status)), { status: response.status });
      const answer = await response.json();
      showOnline();
      if (answer.sequence === sequence) continue;
      if (answer.tree) {
        sequence = answer.sequence;
        applyTree(answer.tree);
      } else if (answer.patch && tree) {
        try {
          applyPatch(answer);
          sequence = answer.sequence;
        } catch (error) {
          sequence = 0; // lost track: the next answer is the whole tree
          asked = "";
        }
      }
    } catch (error) {
      if (showOffline(error.status)) return;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}
// The host is told when the pane is shown and when it is left.
function presence(visible) {
  fetch(base + "presence", {
    method: "POST", headers: { "Content-Type": "application/json" }, keepalive: true,
    body: JSON.stringify({ visible }),
  }).catch(() => {});
}
// A deep link in the address ("#reveal=showinfo*user:ana"), at load and whenever it changes.
function revealFromAddress() {
  const prefix = "#reveal=";
  if (location.hash.startsWith(prefix)) post({ kind: "reveal", key: location.hash.slice(prefix.length) });
}
window.addEventListener("hashchange", revealFromAddress);
revealFromAddress();

document.addEventListener("visibilitychange", () => presence(document.visibilityState === "visible"));
window.addEventListener("pagehide", () => presence(false));

poll();
