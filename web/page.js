// The page: opens what a person picks or drops, has the worker run
// vexillor-cli's commands on it, and shows and offers what they wrote. No
// conversion is done here: every byte offered for download is what the
// compiled vexillor-cli wrote for the same input and options.
"use strict";

const $ = (id) => document.getElementById(id);

// ---- The worker and its commands -------------------------------------------

// The worker starts from engine.js's text and gets the compiled program as
// its first message (see make_engine.py).
function startWorker() {
  const engine = self.vexillorEngine;
  if (!engine) throw new Error("engine.js, the converter itself, was not loaded: keep the page's four files together");
  if (typeof WebAssembly !== "object") throw new Error("this browser does not run WebAssembly");
  const script = URL.createObjectURL(new Blob([engine.worker], { type: "text/javascript" }));
  const started = new Worker(script);
  const wasm = Uint8Array.from(atob(engine.wasm), (c) => c.charCodeAt(0));
  started.postMessage({ wasm }, [wasm.buffer]);
  return started;
}
let worker;
try {
  worker = startWorker();
} catch (error) {
  // Nothing can be converted; say so where the messages go, and stop here.
  const refusal = document.getElementById("refusal");
  refusal.textContent = "The converter cannot start in this browser: " + error.message;
  refusal.hidden = false;
  document.getElementById("file").disabled = true;
  throw error;
}
// Served from a web server, the page installs itself for use without a
// network (the service worker keeps its files) and can be added as an app.
// Opened straight from its files there is nothing to install: it works so
// as it is.
if (/^https?:$/.test(location.protocol)) {
  const manifest = document.createElement("link");
  manifest.rel = "manifest";
  manifest.href = "manifest.webmanifest";
  document.head.append(manifest);
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
}

const pending = new Map();
let nextId = 1;
let running = 0;
worker.onmessage = (event) => {
  const done = pending.get(event.data.id);
  pending.delete(event.data.id);
  done(event.data);
};
worker.onerror = (event) => {
  showRefusal("The page's worker failed: " + (event.message || "unknown error"));
};

function setBusy(delta, what) {
  running += delta;
  $("busy").hidden = running === 0;
  if (what) $("busy-text").textContent = what;
  document.body.dataset.busy = running === 0 ? "0" : "1";
}

// Runs `vexillor-cli ARGS` with FILES in its working folder, its questions
// answered in turn from ANSWERS; resolves with its exit status, lines
// printed, boxes shown and the OUTPUTS it wrote.
function cli(args, files, outputs, what, answers) {
  setBusy(1, what);
  return new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, (answer) => {
      setBusy(-1);
      resolve(answer);
    });
    worker.postMessage({ id, args, files, outputs: outputs || [], answers: answers || [] });
  });
}

const kYes = 1, kNo = 2;  // button bits
const kAnswerYes = 0, kAnswerNo = 1;  // MessageResult::Yes and ::No
const isQuestion = (box) => (box.buttons & kYes) && (box.buttons & kNo);

// What a command said, for the page: its lines without the program's name.
function said(result) {
  const lines = result.stderr.map((line) => line.replace(/^vexillor-cli: /, ""));
  return lines.join("\n");
}

// What a command run with --json found: the one object it printed, or null
// when it refused (it then prints nothing on standard output).
function found(result) {
  const text = result.stdout.join("\n").trim();
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch (error) {
    return null;
  }
}

// The notes a command gave on standard error ("note: ..."), without that word.
function notesOf(result) {
  return result.stderr.filter((line) => /^vexillor-cli: note: /.test(line))
    .map((line) => line.replace(/^vexillor-cli: note: /, ""));
}

// A line of the converter's, for the page: its parts (what stands between
// "; " outside parentheses) as sentences, and the command's name for the
// new image as the button's.
function sentences(line) {
  const parts = [];
  let depth = 0, from = 0;
  for (let i = 0; i < line.length; i++) {
    if (line[i] === "(") depth++;
    else if (line[i] === ")") depth = Math.max(0, depth - 1);
    else if (depth === 0 && line.startsWith("; ", i)) {
      parts.push(line.slice(from, i));
      from = i + 2;
    }
  }
  parts.push(line.slice(from));
  return parts.map((part) => part.trim()).filter((part) => part)
    .map((part) => part[0].toUpperCase() + part.slice(1) + (/[.!?]$/.test(part) ? "" : "."))
    .join(" ").replace(/\bbios replace\b/gi, "\u201cMake the new BIOS image\u201d");
}

// The box titles of the window, by MessageKind (Warning, Error, Information,
// Confirmation, Plain).
const kBoxTitles = ["Warning", "Error", "Information", "Confirm", "vexillor"];

// The part of the page's own guide a message points to when it says "See
// Help", or that explains it; null for the others.
function helpFor(text) {
  if (/height>126 or widh>136/.test(text)) return "help-epa1-size";
  if (/colors in block/.test(text)) return "help-two-colours";
  if (/Non-standard image dimensions/.test(text)) return "help-non-standard";
  if (/Corrupted file|damaged/.test(text)) return "help-damaged";
  if (/ of it (will )?shows?\b|\bonly \d+ x \d+ of |does not draw/i.test(text)) return "help-cut";
  return null;
}

// A link to that part of the guide, which opens it.
function helpLink(anchor, before) {
  const link = document.createElement("a");
  link.href = "#" + anchor;
  link.className = "help-link";
  link.textContent = "Help: what this means";
  link.addEventListener("click", () => {
    $("help").open = true;
  });
  return before ? [before, link] : [link];
}

// The converter's boxes as the page's own dialog; resolves with "yes", "no" or "ok".
function showBox(box, question) {
  const dialog = $("box");
  const text = box.text;
  $("box-title").textContent = kBoxTitles[box.kind] || "vexillor";
  $("box-text").textContent = text.replace(/\r\n|\n\r/g, "\n");
  // The guide's words on it, in the box itself: the question waits for its answer.
  const help = helpFor(text);
  $("box-help").textContent = help ? "Help: " + $(help).nextElementSibling.textContent.replace(/\s+/g, " ").trim() : "";
  $("box-help").hidden = !help;
  $("box-yes").hidden = !question;
  $("box-no").hidden = !question;
  $("box-ok").hidden = question;
  return new Promise((resolve) => {
    const answer = (value) => () => {
      dialog.close();
      resolve(value);
    };
    $("box-yes").onclick = answer("yes");
    $("box-no").onclick = answer("no");
    $("box-ok").onclick = answer("ok");
    dialog.oncancel = (event) => {
      event.preventDefault();
      answer(question ? "no" : "ok")();
    };
    dialog.showModal();
    (question ? $("box-yes") : $("box-ok")).focus();
  });
}

// A command on the current logo, its boxes shown as dialogs. Every question
// is asked here, in the order the converter asks it: the command runs with the
// answers given so far, and a question it had no answer for (it answered No)
// is put to the person; Yes runs it again with that answer, No keeps the run
// that answered No, which stopped as the window stops. The answers stay with
// the logo for the commands that follow on it.
async function runAsking(logo, args, outputs, what, files) {
  let shown = 0;  // boxes already shown: a run again shows the same ones first
  for (;;) {
    const result = await cli(args, files || { [logo.name]: logo.bytes }, outputs, what, logo.answers);
    const open = result.boxes.findIndex((box) => box.unanswered);
    const upTo = open < 0 ? result.boxes.length : open;
    for (; shown < upTo; shown++) {
      const box = result.boxes[shown];
      if (!isQuestion(box)) await showBox(box, false);
    }
    if (open < 0) return result;
    const yes = (await showBox(result.boxes[open], true)) === "yes";
    logo.answers.push(yes ? kAnswerYes : kAnswerNo);
    shown = open + 1;
    if (!yes) {
      for (; shown < result.boxes.length; shown++) {
        if (!isQuestion(result.boxes[shown])) await showBox(result.boxes[shown], false);
      }
      result.answeredNo = true;
      return result;
    }
  }
}

// ---- What is on the page ---------------------------------------------------

// Each side counts its openings: work for a logo (or image) opened since is dropped.
const state = { logo: null, picture: null, bios: null, logoGen: 0, biosGen: 0 };
let blobUrls = { logo: [], bios: [] };

function showRefusal(text) {
  $("refusal").textContent = text;
  const help = text ? helpFor(text) : null;
  if (help) $("refusal").append(" ", ...helpLink(help));
  $("refusal").hidden = !text;
}

function status(text) {
  $("status").textContent = text;
}

function baseName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function extension(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot).toLowerCase() : "";
}

// A name for the worker's folder: the picked file's own, without anything a
// path would read as a folder.
function safeName(name) {
  const cleaned = name.replace(/[\\/\x00-\x1f]/g, "_").replace(/^\.+/, "_");
  return cleaned || "file";
}

// A file's name as a command's argument: one that starts with "-" would be
// read as an option, so it goes as a path in the working folder.
function fileArg(name) {
  return name.startsWith("-") ? "./" + name : name;
}

function urlFor(kind, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  blobUrls[kind].push(url);
  return url;
}

function forget(kind) {
  for (const url of blobUrls[kind]) URL.revokeObjectURL(url);
  blobUrls[kind] = [];
}

function showPng(img, bytes, kind) {
  img.onload = () => applyZoom(img);
  img.src = urlFor(kind, bytes, "image/png");
}

// The logos follow the zoom; the boot screen is shown at its own size. Each
// is made smaller where the page is narrower (the style sheet's max-width),
// so that nothing scrolls sideways.
function applyZoom(img) {
  if (!img.naturalWidth) return;
  const zoom = img.id === "screen" || img.classList.contains("bios-screen") ? 1 : Number($("zoom").value);
  img.style.width = img.naturalWidth * zoom + "px";
}

function downloadItem(list, kind, label, name, bytes) {
  const item = document.createElement("li");
  const link = document.createElement("a");
  link.href = urlFor(kind, bytes, "application/octet-stream");
  link.download = name;
  link.textContent = label + ": " + name;
  link.dataset.name = name;
  item.append(link, " (" + bytes.length.toLocaleString("en") + " bytes)");
  list.append(item);
}

function refusedItem(list, label, text) {
  const item = document.createElement("li");
  item.className = "refused";
  item.textContent = label + ": not offered. " + text;
  const help = helpFor(text);
  if (help) item.append(" ", ...helpLink(help));
  list.append(item);
}

// What a refused command said, boxes included.
function refusalText(result) {
  const boxes = result.boxes.map((box) => box.text.replace(/\r\n|\n\r/g, "\n"));
  return [...boxes, said(result)].filter((text) => text).join("\n");
}

// ---- Classifying a file ----------------------------------------------------

function startsWith(bytes, text) {
  if (bytes.length < text.length) return false;
  for (let i = 0; i < text.length; i++) if (bytes[i] !== text.charCodeAt(i)) return false;
  return true;
}

// A file the converter reads as a bitmap: named .bmp, unless it starts with
// "AWBM" (an EPA 2.0 logo under a bitmap's name, as module tools name them).
function isBitmapFile(name, bytes) {
  return extension(name) === ".bmp" && !startsWith(bytes, "AWBM");
}

function looksLikePicture(name, bytes) {
  return startsWith(bytes, "\x89PNG") || (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) ||
    startsWith(bytes, "GIF8") || extension(name) === ".tga" ||
    (startsWith(bytes, "BM") && extension(name) !== ".bmp");
}

// ---- Opening ---------------------------------------------------------------

// FROM is the step whose input the file came through ("bios" or "picture";
// a dropped file: neither). What the file is decides where it goes: a BIOS
// image to step 1, a picture or a logo to step 2.
async function openFile(file, from) {
  showRefusal("");
  const name = safeName(file.name);
  let bytes;
  setBusy(1, "Reading " + name + "…");  // until the first command takes over
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    showRefusal(name + ": cannot be read (" + error + ")");
    return;
  } finally {
    setBusy(-1);
  }
  status("Opening " + name + "…");
  const logo = startsWith(bytes, "AWBM") || extension(name) === ".bmp";
  if (!logo && looksLikePicture(name, bytes)) {
    if (from === "bios") status(name + " is a picture, not a BIOS image: it is fitted into a logo in step 2.");
    state.picture = { name, bytes, base: baseName(name) };
    $("fit-source").textContent = "From " + name + " (" + bytes.length.toLocaleString("en") + " bytes).";
    $("fit").hidden = false;
    followBios();
    await runFit();
    return;
  }
  // A BIOS image leaves the current logo as it was.
  if (!logo && bytes.length >= 0x10000 && (await openBios({ name, bytes }))) return;
  if (from === "bios") {
    showRefusal(name + " is not an Award BIOS image this page can read" +
      (bytes.length < 0x10000 ? " (a BIOS image is 128 KiB or more)" : "") + "; it is opened as a logo in step 2.");
  }
  state.picture = null;
  $("fit").hidden = true;
  $("slot-warning").hidden = true;
  await openLogo({ name, bytes, base: baseName(name), source: name, answers: [] });
}

// ---- What the open BIOS image reads and shows --------------------------------

// The logo slots of the image, from what `bios list --json` found: for the
// POST screen's logo and the full-screen logo, the module the BIOS takes
// there (its logo's version, size and colours) and whether and where the
// BIOS shows it.
function slotsOf(listing) {
  const slot = (offset) => {
    const module = listing.modules.find((m) => m.offset === offset);
    if (!module) return null;
    const logo = module.logo || {};
    return {
      offset, version: logo.version || null, width: logo.width || 0, height: logo.height || 0,
      colours256: logo.colours === 256, description: logo.description || "another format",
      shown: logo.shown || "unknown", where: logo.where || "",
    };
  };
  // Older boards keep their POST-screen logo inside the system BIOS: shown
  // and taken out like a module's, not (yet) replaced.
  const builtin = listing.builtinLogo;
  const post = slot(listing.slots.post) || (builtin && {
    offset: null, builtin: true, version: "1.0", width: builtin.width, height: builtin.height, colours256: false,
    description: builtin.description, shown: "yes", where: builtin.where,
  }) || null;
  return { post, full: slot(listing.slots.fullScreen), knowsEpa2: listing.epa2 !== "no" };
}

// The slot a new logo goes into: the one ticked, else the one the BIOS shows.
function currentSlot() {
  if (!state.bios) return null;
  return state.bios.slots[$("full-screen").checked ? "full" : "post"];
}

// The fit controls the person chose since the BIOS set them: with a BIOS
// image open only these go to `fit --bios`, and win over what it asks for.
const chosen = new Set();

// With a BIOS image open, the fit is `fit --bios`: it takes the version, size
// and colours of the logo that BIOS has in the slot (what it shows whole
// there), and the controls show them: first as the image lists its logo,
// then as the fit made it. The person may choose otherwise; the fit then says
// where that goes against the BIOS.
function followBios() {
  chosen.clear();
  $("fit-follows").textContent = "";
  showFitNotes([]);
  $("fit-size-empty").textContent = state.bios ? "empty: the size this BIOS asks for" : "empty: as large as fits";
  const slot = currentSlot();
  if (!slot || !slot.version) return;
  $("fit-version").value = slot.version === "2.0" && !state.bios.slots.knowsEpa2 ? "1.0" : slot.version;
  $("fit-colours").value = slot.colours256 ? "256" : "16";
  $("fit-size").value = slot.width + "x" + slot.height;
}

// The controls as the fit for the BIOS made LOGO, except those the person chose.
function showFitFor(logo) {
  if (!chosen.has("fit-version")) $("fit-version").value = logo.version;
  if (!chosen.has("fit-colours")) $("fit-colours").value = logo.colours256 ? "256" : "16";
  if (!chosen.has("fit-size")) $("fit-size").value = logo.width + "x" + logo.height;
  $("fit-colours").disabled = $("fit-version").value !== "2.0";
}

// What the fit noted (a choice that goes against the BIOS, a part the screen
// cuts), under the fit, each with the guide's words one click away.
function showFitNotes(notes) {
  const list = $("fit-notes");
  list.replaceChildren();
  for (const note of notes) {
    const item = document.createElement("p");
    item.textContent = "Note: " + sentences(note);
    const help = helpFor(note);
    if (help) item.append(" ", ...helpLink(help));
    list.append(item);
  }
  list.hidden = notes.length === 0;
}

// The options and files of `preview --screen` for LOGO: the boot screen of
// the open BIOS image, in the slot the replacement would fill; without an
// image, the slot a logo of its size is for (the POST corner up to 136 x 126).
function screenPreview(logo) {
  const files = { [logo.name]: logo.bytes };
  const options = ["--screen"];
  const fullScreen = state.bios ? $("full-screen").checked : logo.width > 136 || logo.height > 126;
  if (fullScreen) options.push("--full-screen");
  if (state.bios && state.bios.name !== logo.name) {
    options.push("--bios", fileArg(state.bios.name));
    files[state.bios.name] = state.bios.bytes;
  }
  return { options, files };
}

// The boot screen with the current logo, and what the preview said of it
// beneath; a logo the BIOS would cut or not draw is said so in step 2 too,
// before it goes into the image (a logo fitted for this image and slot has
// the fit's own notes instead). False once another logo is open.
async function drawScreen(logo, generation) {
  const { options, files } = screenPreview(logo);
  const result = await cli(["preview", ...options, "--json", fileArg(logo.name), "out.png"], files, ["out.png"], "Drawing…",
    logo.answers);
  if (generation !== state.logoGen) return false;
  $("screen-empty").hidden = true;
  $("screen-part").hidden = false;
  if (result.files["out.png"]) showPng($("screen"), result.files["out.png"], "logo");
  const shown = found(result);
  const slot = options.includes("--full-screen") ? "As a full-screen logo" : "As the POST screen's logo";
  $("screen-note").textContent = [slot + (state.bios ? " of " + state.bios.name : " (no BIOS image open: the screen most BIOSes draw)") + ".",
    ...(shown ? shown.notes : [said(result)])].join("\n");
  const warning = state.bios && shown && logo.fittedFor !== fitTarget() ? screenWarning(shown, state.bios.name) : "";
  $("slot-warning").replaceChildren();
  if (warning) $("slot-warning").append(warning, " ", ...helpLink("help-cut"));
  $("slot-warning").hidden = !warning;
  return true;
}

// What a person must know before the logo goes into IMAGE, from what
// `preview --screen --json` found: that its BIOS does not draw it, or that
// the screen's edge cuts it; "" when it shows whole.
function screenWarning(shown, image) {
  const slot = shown.slot === "fullScreen" ? "full-screen logo" : "POST-screen logo";
  const logo = shown.logo;
  if (shown.drawn === "no") {
    const what = logo.version ? "an EPA " + logo.version + " logo" : "this logo";
    return image + " will not show this logo: its BIOS does not draw " + what + " as its " + slot + " (" +
      shown.notDrawnWhy + "). Step 3 shows its boot screen as it will be, without the logo.";
  }
  if (shown.cut) {
    return "Only " + shown.shown.width + " x " + shown.shown.height + " of this " + logo.width + " x " + logo.height +
      " logo shows on the boot screen of " + image + ": the edge of the screen cuts off the rest (step 3 shows it).";
  }
  return "";
}

// The current logo's boot screen drawn again after the BIOS or its slot changed.
async function redrawScreen() {
  if (state.logo) await drawScreen(state.logo, state.logoGen);
}

// An EPA file or a bitmap as the current logo: its facts, its picture, the
// boot screen, the EPA 1.0 check and the downloads.
async function openLogo(logo, generation = ++state.logoGen) {
  const info = await runAsking(logo, ["info", "--json", fileArg(logo.name)], [], "Reading " + logo.name + "…");
  if (generation !== state.logoGen) return;
  const facts = info.status === 0 ? found(info) : null;
  if (!facts) {
    clearLogo();
    showRefusal(info.answeredNo ? logo.name + ": not opened (the question was answered No)." : refusalText(info));
    status("");
    return;
  }
  state.logo = logo;
  forget("logo");
  logo.version = facts.version;  // null for a bitmap
  logo.width = facts.width;
  logo.height = facts.height;
  logo.colours256 = facts.colours === 256;
  // A fit's logo is of the version the fit chose (for a BIOS: the one it asks for).
  if (logo.fitted) logo.fitted = facts.version;
  if (logo.fittedFor && logo.fittedFor === fitTarget()) showFitFor(logo);
  $("logo").hidden = false;
  $("logo-title").textContent = logo.fitted ? "The logo made from " + logo.source : "The logo: " + logo.name;
  $("facts").textContent = factsText(facts);
  // A damaged or short logo is shown, and said to be so, but never put into a BIOS image.
  logo.damaged = facts.damaged;
  if (facts.damaged) showRefusal(logo.source + " is damaged (" + facts.notes.map((note) => note.replace(/^damaged: /, "")).join("; ") + ").");
  $("downloads").replaceChildren();
  // A new image made with the logo before is not this logo's.
  $("replace-result").textContent = "";
  $("bios-download").replaceChildren();
  $("check").textContent = "";
  $("check-summary").textContent = "";
  $("check-details").hidden = true;
  for (const id of ["picture", "screen", "cells"]) $(id).removeAttribute("src");
  updateReplace();
  const opened = () => status(logo.fitted ? logo.source + ", fitted into an EPA " + logo.fitted + " logo, is open."
    : logo.source + " is open.");
  opened();

  // `preview` with OPTIONS into the <img> IMG; false once another logo is open.
  const draw = async (img, options, what) => {
    const result = await cli(["preview", ...options, fileArg(logo.name), "out.png"], { [logo.name]: logo.bytes },
      ["out.png"], what, logo.answers);
    if (generation !== state.logoGen) return false;
    if (result.files["out.png"]) showPng($(img), result.files["out.png"], "logo");
    return true;
  };
  if (!(await draw("picture", [], "Drawing…")) || !(await drawScreen(logo, generation))) return;

  await offerDownloads(logo, generation);
  if (generation !== state.logoGen) return;

  const check = await cli(["check", "--to", "1.0", fileArg(logo.name)], { [logo.name]: logo.bytes }, [], "Checking…",
    logo.answers);
  if (generation !== state.logoGen) return;
  // `check` lists every block that does not fit and ends with how many.
  const lines = [...check.stdout, said(check)].join("\n").trim().split("\n");
  $("check-summary").textContent = lines[lines.length - 1];
  $("check").textContent = lines.slice(0, -1).join("\n");
  $("check-details").hidden = lines.length < 2;
  if (await draw("cells", ["--mark-cells"], "Checking…")) opened();
  await loadEditor();
  prepareReplace();
}

// What `info` found, in the labels of the window's information panel (and
// of `info` without --json).
function factsText(facts) {
  const lines = [" Width : " + facts.width + " pixels", "Height : " + facts.height + " pixels"];
  if (facts.version) lines.push("Version : " + facts.version + (facts.colours === 256 ? ", 256 colours" : ""));
  else lines.push("No. colors : " + (facts.colours === 2 ? "2(1-bit color)" : "16(4-bit color)"));
  lines.push("File size : " + facts.fileSize + " bytes", ...facts.notes.map((note) => "Note : " + note), "Loaded :" + facts.file);
  return lines.join("\n");
}

// EPA 2.0, EPA 1.0 and a 4-bit bitmap, each written by `convert`; a bitmap
// becomes a 4-bit bitmap through the EPA 2.0 logo it converts to.
async function offerDownloads(logo, generation) {
  const list = $("downloads");
  const file = { [logo.name]: logo.bytes };
  const answers = logo.answers;
  const targets = [
    { label: logo.colours256 ? "EPA 2.0, 256 colours" : "EPA 2.0", to: ["--to", "2.0"], out: logo.base + "-epa2.epa" },
    { label: "EPA 1.0", to: ["--to", "1.0"], out: logo.base + "-epa1.epa" },
  ];
  // A logo of 256 colours: also as one of 16 (fit's reduction), and as the
  // 8-bit bitmap that holds it exactly.
  if (logo.colours256) {
    targets.splice(1, 0, { label: "EPA 2.0, 16 colours", to: ["--colours", "16"], out: logo.base + "-epa2-16.epa" });
  }
  let epa2 = null;
  for (const target of targets) {
    if ((logo.fitted || logo.edited) === target.to[1] && target.to[0] === "--to") {
      // The fit's own file, as `vexillor-cli fit` wrote it.
      downloadItem(list, "logo", target.label, target.out, logo.bytes);
      if (target.label === "EPA 2.0") epa2 = { name: target.out, bytes: logo.bytes };
      continue;
    }
    const result = await cli(["convert", ...target.to, fileArg(logo.name), fileArg(target.out)], file, [target.out], "Converting…", answers);
    if (generation !== state.logoGen) return;
    const bytes = result.files[target.out];
    if (result.status === 0 && bytes) {
      downloadItem(list, "logo", target.label, target.out, bytes);
      if (target.label === "EPA 2.0") epa2 = { name: target.out, bytes };
    } else {
      refusedItem(list, target.label, refusalText(result));
    }
  }
  if (logo.colours256) {
    const name = logo.base + "-8bit.bmp";
    const result = await cli(["convert", fileArg(logo.name), fileArg(name)], file, [name], "Converting…", answers);
    if (generation !== state.logoGen) return;
    if (result.status === 0 && result.files[name]) downloadItem(list, "logo", "8-bit bitmap", name, result.files[name]);
    else refusedItem(list, "8-bit bitmap", refusalText(result));
    return;
  }
  // The bitmap keeps the colours the logo is shown in (its own palette, or
  // EPA 1.0's EGA colours), so that it looks as the picture above.
  const bmpName = logo.base + "-4bit.bmp";
  let source = { name: logo.name, bytes: logo.bytes };
  if (isBitmapFile(logo.name, logo.bytes)) source = epa2;
  if (!source) {
    refusedItem(list, "4-bit bitmap", "the bitmap does not convert to EPA 2.0.");
    return;
  }
  const result = await cli(["convert", "--keep-palette", fileArg(source.name), fileArg(bmpName)], { [source.name]: source.bytes },
    [bmpName], "Converting…", answers);
  if (generation !== state.logoGen) return;
  if (result.status === 0 && result.files[bmpName]) {
    downloadItem(list, "logo", "4-bit bitmap in the logo's colours", bmpName, result.files[bmpName]);
  } else {
    refusedItem(list, "4-bit bitmap", refusalText(result));
  }
}

function clearLogo() {
  state.logo = null;
  forget("logo");
  $("downloads").replaceChildren();
  $("facts").textContent = "";
  $("logo").hidden = true;
  $("screen-part").hidden = true;
  $("screen-empty").hidden = false;
  $("slot-warning").hidden = true;
  updateReplace();
}

// ---- Fitting any picture ---------------------------------------------------

// The image and slot a fit is made for: a logo fitted for them needs no
// warning of what that BIOS does with it (the fit said it). Null without an
// image.
function fitTarget() {
  return state.bios ? state.biosGen + ($("full-screen").checked ? "/full" : "/post") : null;
}

// The options of `fit`. With a BIOS image open: `fit --bios` for its slot,
// with only the version, colours and size the person chose; without one,
// every control as it stands.
function fitOptions() {
  const image = state.bios;
  const version = $("fit-version").value;
  // 256 colours are EPA 2.0's only.
  $("fit-colours").disabled = version !== "2.0";
  const given = (id) => !image || chosen.has(id);
  $("fit-follow-part").hidden = !image || chosen.size === 0;
  const args = [];
  if (image) {
    args.push("--bios", fileArg(image.name));
    if ($("full-screen").checked) args.push("--full-screen");
  }
  if (given("fit-version")) args.push("--to", version);
  if (version === "2.0" && given("fit-colours") && (image || $("fit-colours").value === "256")) {
    args.push("--colours", $("fit-colours").value);
  }
  const size = $("fit-size").value.trim().replace(/\s+/g, "").replace(/[X×]/g, "x");
  if (size && given("fit-size")) args.push("--size", size);
  args.push("--dither", $("fit-dither").value, "--background", $("fit-background").value);
  return args;
}

async function runFit() {
  const picture = state.picture;
  if (!picture) return;
  const generation = ++state.logoGen;
  showRefusal("");
  const out = picture.base + ".epa";
  const args = fitOptions();
  const files = { [picture.name]: picture.bytes };
  if (state.bios) files[state.bios.name] = state.bios.bytes;
  const fittedFor = fitTarget();
  const result = await cli(["fit", ...args, fileArg(picture.name), fileArg(out)], files, [out], "Fitting " + picture.name + "…");
  if (generation !== state.logoGen) return;
  // What the fit was made for, in its words, and what it noted.
  const madeFor = result.stdout.find((line) => line.startsWith("made for "));
  $("fit-follows").replaceChildren(...(madeFor ? [sentences(madeFor), document.createElement("br"),
    "Choose another version, colours or size below, and the fit follows your choice; step 3 shows what this BIOS " +
    "does with it."] : []));
  showFitNotes(result.status === 0 ? notesOf(result) : []);
  if (result.status !== 0 || !result.files[out]) {
    clearLogo();
    showRefusal(refusalText(result));
    status("");
    return;
  }
  $("fit").dataset.ms = String(Math.round(result.ms));
  const logo = { name: out, bytes: result.files[out], base: picture.base, source: picture.name, answers: [], fitted: true, fittedFor };
  await openLogo(logo, generation);
}

// ---- A BIOS image ----------------------------------------------------------

// True when `bios list` reads the file as an Award BIOS image (it prints
// what it found even where a module does not unpack, and fails).
async function openBios(image) {
  const generation = ++state.biosGen;
  const listed = await cli(["bios", "list", "--json", fileArg(image.name)], { [image.name]: image.bytes }, [],
    "Reading " + image.name + "…");
  if (generation !== state.biosGen) return true;
  const listing = found(listed);
  if (!listing) return false;
  state.bios = image;
  image.slots = slotsOf(listing);
  forget("bios");
  $("bios").hidden = false;
  $("bios-skip").hidden = true;
  $("bios-title").textContent = "The BIOS image: " + image.name;
  $("bios-summary").textContent = biosSummary(image);
  $("modules").textContent = "";
  showModules();
  $("replace-result").textContent = "";
  $("bios-download").replaceChildren();
  const logos = $("bios-logos");
  logos.replaceChildren();
  const kinds = [
    { present: image.slots.post !== null, flag: [], label: "POST-screen logo" },
    { present: image.slots.full !== null, flag: ["--full-screen"], label: "Full-screen logo" },
  ];
  for (const kind of kinds) {
    if (!kind.present) continue;
    const figure = document.createElement("figure");
    figure.className = "bios-logo";
    const caption = document.createElement("figcaption");
    caption.textContent = kind.label;
    figure.append(caption);
    logos.append(figure);
    const extracted = await cli(["bios", "extract", ...kind.flag, fileArg(image.name), "logo.epa"], { [image.name]: image.bytes },
      ["logo.epa"], "Taking the logo out…");
    if (generation !== state.biosGen) return true;
    const logo = extracted.files["logo.epa"];
    if (!logo) {
      caption.textContent += ": " + said(extracted);
      continue;
    }
    const shown = await cli(["preview", "--screen", ...kind.flag, "--json", "--bios", fileArg(image.name), "logo.epa", "logo.png"],
      { "logo.epa": logo, [image.name]: image.bytes }, ["logo.png"], "Drawing…");
    if (generation !== state.biosGen) return true;
    if (shown.files["logo.png"]) {
      const frame = document.createElement("div");
      frame.className = "picture";
      const img = document.createElement("img");
      img.alt = "The boot screen of the image with its " + kind.label;
      img.className = "bios-screen";
      showPng(img, shown.files["logo.png"], "bios");
      frame.append(img);
      figure.append(frame);
      const note = document.createElement("pre");
      note.className = "screen-note";
      note.textContent = (found(shown) || { notes: [] }).notes.join("\n");
      figure.append(note);
    } else {
      caption.textContent += ": another format";
    }
  }
  // Both slots: the one the BIOS shows is ticked (the POST logo where it shows both).
  const { post, full } = image.slots;
  $("replace-which").hidden = !(post && full);
  $("full-screen").checked = !post || Boolean(full && /^(yes|ifDrawn)$/.test(full.shown) && post.shown === "no");
  updateReplace();
  status(image.name + " is open as a BIOS image: now your picture or logo, in step 2.");
  await showForSlot();
  return true;
}

// Every module of the image, as `bios list` prints it: listed when it is
// first looked at, which opening the image does not wait for.
async function showModules() {
  const image = state.bios;
  if (!image || !$("every-module").open || image.modulesListed) return;
  image.modulesListed = true;
  const generation = state.biosGen;
  const listed = await cli(["bios", "list", fileArg(image.name)], { [image.name]: image.bytes }, [], "Listing the modules…");
  if (generation !== state.biosGen) return;
  $("modules").textContent = [...listed.stdout, said(listed)].join("\n").trim();
}

// After the image or its slot changed: the picture fitted again for the
// slot, or the logo's boot screen drawn again; then the new image made ahead.
async function showForSlot() {
  if (state.picture) {
    followBios();
    await runFit();
  } else {
    await redrawScreen();
  }
  prepareReplace();
}

// One sentence on what the image shows, for a person: each logo, its
// version and size, and whether the BIOS shows it.
function biosSummary(image) {
  const { post, full, knowsEpa2 } = image.slots;
  const parts = [];
  for (const [slot, what] of [[post, "a POST-screen logo"], [full, "a full-screen logo"]]) {
    if (slot) {
      parts.push((slot.builtin ? "a POST-screen logo " : what + " (") + slot.description + (slot.builtin ? "" : ")") +
        (slot.where ? ", " + slot.where : ""));
    }
  }
  if (parts.length === 0) return image.name + " holds no logo module this page can replace.";
  return image.name + " holds " + parts.join(", and ") + "." + (knowsEpa2 ? "" : " Its BIOS shows EPA 1.0 logos only.");
}

// Whether the slot ticked holds a logo built into the system BIOS, which
// cannot be replaced yet.
function builtinSlot() {
  const slot = currentSlot();
  return Boolean(slot && slot.builtin);
}

function updateReplace() {
  const logo = state.logo, image = state.bios;
  const ready = Boolean(image && logo && !logo.damaged && !builtinSlot());
  $("replace").disabled = !ready;
  $("replace-hint").textContent = !image ? "Open your BIOS image in step 1 to put the logo into it."
    : builtinSlot() ? "This BIOS keeps its logo inside its own code, not in a logo module: this page can show it and " +
      "make a logo of its size, but cannot put a new one there yet."
    : !logo ? "Open or fit a logo first, in step 2."
    : logo.damaged ? "A damaged logo is never put into a BIOS image: make it again from its picture."
    : "puts the logo into " + image.name + "; the new image is read back and checked before it is offered.";
  $("bios-step").classList.toggle("waiting", !image);
}

// `bios replace` of the current logo into the open image, in the slot
// ticked; null when there is nothing to replace.
function replaceRequest() {
  const image = state.bios, logo = state.logo;
  if (!image || !logo || logo.damaged || logo.name === image.name || builtinSlot()) return null;
  const base = baseName(image.name);
  const out = base + "-new" + (image.name.slice(base.length) || ".bin");  // the image's own extension, as written
  const flags = $("full-screen").checked ? ["--full-screen"] : [];
  return {
    key: [state.logoGen, state.biosGen, flags.length].join("/"),
    args: ["bios", "replace", ...flags, fileArg(image.name), fileArg(logo.name), fileArg(out)],
    files: { [image.name]: image.bytes, [logo.name]: logo.bytes },
    out,
  };
}

// The new image is made ahead, once the logo and the image are shown, so
// that it is there the moment it is asked for. A run that met a question is
// not used: the question is put to the person when they ask for the image.
let prepared = null;

function prepareReplace() {
  const request = replaceRequest();
  if (!request || (prepared && prepared.key === request.key)) return;
  prepared = { key: request.key, result: cli(request.args, request.files, [request.out], "Preparing the new image…",
    state.logo.answers.slice()) };
}

async function replaceLogo() {
  const logo = state.logo, image = state.bios;
  if (logo && image && logo.name === image.name) {
    $("replace-result").textContent = "The logo and the image have the same name; rename one of them.";
    return;
  }
  const request = replaceRequest();
  if (!request) return;
  let result = prepared && prepared.key === request.key ? await prepared.result : null;
  if (!result || result.boxes.some((box) => box.unanswered)) {
    result = await runAsking(logo, request.args, [request.out], "Putting the logo in…", request.files);
  }
  if (request.key !== (replaceRequest() || {}).key) return;  // another logo or image since
  $("bios-download").replaceChildren();
  if (result.status === 0 && result.files[request.out]) {
    $("replace-result").textContent = result.stdout.join("\n");
    downloadItem($("bios-download"), "bios", "The new BIOS image", request.out, result.files[request.out]);
  } else {
    $("replace-result").textContent = "Not replaced: " + refusalText(result);
  }
}

// ---- The logo editor ---------------------------------------------------------

// The editor changes the logo's pixels and colours in memory; reading the
// logo and writing the edit are vexillor-cli's: `convert --keep-palette`
// gives the logo as a bitmap in its colours, the page's `pixels` command
// that bitmap's indices and colours as text, its `bitmap` command the edited
// text as a bitmap again, and `convert` the logo of it, as for any bitmap.
const edit = {
  logo: null, version: "", width: 0, height: 0, colours: [], pixels: null,
  undo: [], redo: [], colour: 15, cursor: { x: 0, y: 0 }, stroke: null, changed: false,
};

const kLevels = 63;
// The level a VGA DAC shows for a 6-bit value, and the 6-bit value of a level.
const dacLevel = (value) => Math.floor((value * 255) / kLevels);
const sixBits = (level) => Math.round((level * kLevels) / 255);
const hex = (c) => "#" + c.map((v) => v.toString(16).padStart(2, "0")).join("");

function parsePixels(text) {
  const lines = text.split("\n");
  if (lines[0] !== "vexillor pixels 1") throw new Error("the editor's pixels were not made");
  const [width, height] = lines[1].split(" ").map(Number);
  const colours = lines.slice(2, 18).map((line) => line.split(" ").map(Number));
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const row = lines[18 + y];
    for (let x = 0; x < width; x++) pixels[y * width + x] = parseInt(row[x], 16);
  }
  return { width, height, colours, pixels };
}

function pixelsText() {
  const lines = ["vexillor pixels 1", edit.width + " " + edit.height, ...edit.colours.map((c) => c.join(" "))];
  for (let y = 0; y < edit.height; y++) {
    let row = "";
    for (let x = 0; x < edit.width; x++) row += edit.pixels[y * edit.width + x].toString(16);
    lines.push(row);
  }
  return lines.join("\n") + "\n";
}

// The current logo into the editor, when the editor is open.
async function loadEditor() {
  const logo = state.logo;
  if (!logo || !$("editor").open || edit.logo === logo) return;
  if (logo.colours256) {
    edit.logo = null;
    edit.pixels = null;
    $("edit-state").textContent = "The editor works on logos of 16 colours; this one has 256 (its EPA 2.0 download " +
      "of 16 colours can be edited).";
    $("edit-canvas").width = 0;
    $("edit-colours").replaceChildren();
    $("edit-levels").hidden = true;
    updateEditButtons();
    return;
  }
  const generation = state.logoGen;
  const bitmap = isBitmapFile(logo.name, logo.bytes);
  let source = { name: logo.name, bytes: logo.bytes };
  if (!bitmap) {
    const made = await cli(["convert", "--keep-palette", fileArg(logo.name), "edit.bmp"], { [logo.name]: logo.bytes },
      ["edit.bmp"], "Opening the editor…", logo.answers);
    if (generation !== state.logoGen) return;
    if (!made.files["edit.bmp"]) {
      $("edit-state").textContent = "This logo cannot be edited: " + refusalText(made);
      return;
    }
    source = { name: "edit.bmp", bytes: made.files["edit.bmp"] };
  }
  const read = await cli(["pixels", fileArg(source.name), "edit.txt"], { [source.name]: source.bytes }, ["edit.txt"],
    "Opening the editor…", logo.answers);
  if (generation !== state.logoGen) return;
  if (!read.files["edit.txt"]) {
    $("edit-state").textContent = "This logo cannot be edited: " + refusalText(read);
    return;
  }
  const got = parsePixels(new TextDecoder().decode(read.files["edit.txt"]));
  Object.assign(edit, got, {
    logo, version: bitmap ? "bmp" : logo.version, undo: [], redo: [], changed: false,
    cursor: { x: 0, y: 0 },
  });
  edit.colour = Math.min(edit.colour, 15);
  $("edit-fix-tool").hidden = edit.version !== "1.0";
  if (edit.version !== "1.0" && editTool() === "fix") document.querySelector("input[name=edit-tool][value=pencil]").checked = true;
  $("edit-state").textContent = "";
  drawColours();
  drawEditor();
  updateEditButtons();
}

function editTool() {
  return document.querySelector("input[name=edit-tool]:checked").value;
}

// The 16 colours as buttons; the chosen one paints. EPA 2.0 colours are
// changed in the 64 levels of the BIOS's palette.
function drawColours() {
  const row = $("edit-colours");
  // The focus stays on the colour it was on: the buttons are made anew.
  const focused = row.contains(document.activeElement) ? document.activeElement.dataset.index : null;
  row.replaceChildren();
  edit.colours.forEach((colour, index) => {
    const button = document.createElement("button");
    button.type = "button";
    button.style.background = hex(colour);
    button.setAttribute("aria-label", "Colour " + index + ", " + hex(colour));
    button.setAttribute("aria-pressed", String(index === edit.colour));
    button.dataset.index = String(index);
    button.addEventListener("click", () => chooseColour(index));
    row.append(button);
    if (focused === String(index)) button.focus();
  });
  const levels = edit.version === "2.0";
  $("edit-levels").hidden = !levels;
  if (levels) {
    $("edit-level-index").textContent = String(edit.colour);
    const colour = edit.colours[edit.colour];
    ["r", "g", "b"].forEach((channel, i) => ($("edit-level-" + channel).value = String(sixBits(colour[i]))));
  }
}

function chooseColour(index) {
  edit.colour = index;
  drawColours();
}

// The blocks of 8 x 14 pixels that break EPA 1.0's rule: more than two
// colours, or two bright ones (8 to 15).
function brokenBlocks() {
  const blocks = [];
  for (let by = 0; by < edit.height; by += 14) {
    for (let bx = 0; bx < edit.width; bx += 8) {
      const used = new Set();
      for (let y = by; y < Math.min(by + 14, edit.height); y++) {
        for (let x = bx; x < Math.min(bx + 8, edit.width); x++) used.add(edit.pixels[y * edit.width + x]);
      }
      const bright = [...used].filter((c) => c >= 8).length;
      if (used.size > 2 || bright > 1) blocks.push({ x: bx, y: by });
    }
  }
  return blocks;
}

function drawEditor() {
  const canvas = $("edit-canvas");
  const zoom = Number($("edit-zoom").value);
  canvas.width = edit.width * zoom;
  canvas.height = edit.height * zoom;
  const context = canvas.getContext("2d");
  const image = context.createImageData(edit.width, edit.height);
  for (let i = 0; i < edit.pixels.length; i++) {
    const c = edit.colours[edit.pixels[i]];
    image.data.set([c[0], c[1], c[2], 255], i * 4);
  }
  const flat = document.createElement("canvas");
  flat.width = edit.width;
  flat.height = edit.height;
  flat.getContext("2d").putImageData(image, 0, 0);
  context.imageSmoothingEnabled = false;
  context.drawImage(flat, 0, 0, canvas.width, canvas.height);
  if (edit.version === "1.0") {
    const blocks = brokenBlocks();
    context.strokeStyle = "#ff2020";
    context.lineWidth = Math.max(1, zoom / 2);
    for (const b of blocks) context.strokeRect(b.x * zoom + 0.5, b.y * zoom + 0.5, 8 * zoom - 1, 14 * zoom - 1);
    $("edit-cells").textContent = blocks.length === 0 ? "Every 8 x 14 block keeps EPA 1.0's two-colour rule."
      : blocks.length + (blocks.length === 1 ? " block of 8 x 14 breaks" : " blocks of 8 x 14 break") + " EPA 1.0's two-colour rule " +
        "(outlined): choose Fix a block and click one to give it its best two colours.";
  } else {
    $("edit-cells").textContent = "";
  }
  if (document.activeElement === canvas) {
    context.strokeStyle = "#f0a500";
    context.lineWidth = 2;
    context.strokeRect(edit.cursor.x * zoom, edit.cursor.y * zoom, zoom, zoom);
  }
}

function updateEditButtons() {
  $("edit-undo").disabled = edit.undo.length === 0;
  $("edit-redo").disabled = edit.redo.length === 0;
  $("edit-keep").disabled = !edit.changed;
  $("edit-drop").disabled = !edit.changed;
}

// One step of undo: the pixels and colours before it.
function snapshot() {
  return { pixels: edit.pixels.slice(), colours: edit.colours.map((c) => c.slice()) };
}

function beginChange() {
  edit.undo.push(snapshot());
  edit.redo = [];
  edit.changed = true;
}

function undoRedo(from, to) {
  if (from.length === 0) return;
  to.push(snapshot());
  const back = from.pop();
  edit.pixels = back.pixels;
  edit.colours = back.colours;
  edit.changed = true;
  drawColours();
  drawEditor();
  updateEditButtons();
}

function floodFill(x, y, colour) {
  const from = edit.pixels[y * edit.width + x];
  if (from === colour) return;
  const stack = [[x, y]];
  while (stack.length) {
    const [px, py] = stack.pop();
    if (px < 0 || py < 0 || px >= edit.width || py >= edit.height) continue;
    const at = py * edit.width + px;
    if (edit.pixels[at] !== from) continue;
    edit.pixels[at] = colour;
    stack.push([px + 1, py], [px - 1, py], [px, py + 1], [px, py - 1]);
  }
}

// The two colours that keep the rule (at most one of them bright) and show
// the block's pixels closest, each pixel taking the nearer of them.
function fixBlock(x, y) {
  const bx = x - (x % 8), by = y - (y % 14);
  const cells = [];
  for (let py = by; py < Math.min(by + 14, edit.height); py++) {
    for (let px = bx; px < Math.min(bx + 8, edit.width); px++) cells.push(py * edit.width + px);
  }
  const distance = (a, b) => {
    const p = edit.colours[a], q = edit.colours[b];
    return (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2;
  };
  let best = null;
  for (let a = 0; a < 16; a++) {
    for (let b = a; b < 16; b++) {
      if (a >= 8 && b >= 8 && a !== b) continue;
      let cost = 0;
      for (const at of cells) cost += Math.min(distance(edit.pixels[at], a), distance(edit.pixels[at], b));
      if (!best || cost < best.cost) best = { a, b, cost };
    }
  }
  for (const at of cells) {
    const c = edit.pixels[at];
    edit.pixels[at] = distance(c, best.a) <= distance(c, best.b) ? best.a : best.b;
  }
}

// The tool at pixel X, Y; a pencil stroke is one step of undo.
function applyTool(x, y, continuing) {
  if (x < 0 || y < 0 || x >= edit.width || y >= edit.height) return;
  const tool = editTool();
  if (tool === "pick") {
    chooseColour(edit.pixels[y * edit.width + x]);
    return;
  }
  if (!continuing) beginChange();
  edit.cursor = { x, y };
  if (tool === "pencil" && edit.version !== "1.0") {
    // One pixel: drawn alone, not the whole picture again (640 x 480 at 8x
    // is a canvas of 5120 x 3840).
    edit.pixels[y * edit.width + x] = edit.colour;
    const zoom = Number($("edit-zoom").value);
    const context = $("edit-canvas").getContext("2d");
    context.fillStyle = hex(edit.colours[edit.colour]);
    context.fillRect(x * zoom, y * zoom, zoom, zoom);
  } else {
    if (tool === "pencil") edit.pixels[y * edit.width + x] = edit.colour;
    else if (tool === "fill") floodFill(x, y, edit.colour);
    else if (tool === "fix") fixBlock(x, y);
    drawEditor();
  }
  if (!continuing) updateEditButtons();
}

function pixelAt(event) {
  const canvas = $("edit-canvas");
  const box = canvas.getBoundingClientRect();
  return {
    x: Math.floor(((event.clientX - box.left) / box.width) * edit.width),
    y: Math.floor(((event.clientY - box.top) / box.height) * edit.height),
  };
}

function changeLevel() {
  if (edit.version !== "2.0") return;
  const levels = ["r", "g", "b"].map((c) => Math.max(0, Math.min(kLevels, Math.round(Number($("edit-level-" + c).value) || 0))));
  beginChange();
  edit.colours[edit.colour] = levels.map(dacLevel);
  drawColours();
  drawEditor();
  updateEditButtons();
}

// The edit as the logo: written by vexillor-cli as it writes any bitmap's
// logo, then opened as the current logo (its boot screen, check, downloads).
async function keepEdit() {
  const logo = edit.logo;
  if (!logo || !edit.changed) return;
  const text = new TextEncoder().encode(pixelsText());
  let edited;
  if (edit.version === "bmp") {
    const name = logo.base + "-edited.bmp";
    const made = await cli(["bitmap", "edit.txt", fileArg(name)], { "edit.txt": text }, [name], "Keeping the edit…");
    if (!made.files[name]) {
      $("edit-state").textContent = "Not kept: " + refusalText(made);
      return;
    }
    edited = { name, bytes: made.files[name] };
  } else {
    // The bitmap has the logo's own size, which the converter asks about for
    // bitmaps other than 136 x 84 and 136 x 126 (and asks again): answered Yes here.
    const name = logo.base + "-edited.epa";
    const made = await cli(["logo", "edit.txt", edit.version, fileArg(name)], { "edit.txt": text }, [name],
      "Keeping the edit…", [kAnswerYes, kAnswerYes]);
    if (made.status !== 0 || !made.files[name]) {
      $("edit-state").textContent = "Not kept: " + refusalText(made);
      return;
    }
    edited = { name, bytes: made.files[name] };
  }
  edit.changed = false;
  $("edit-state").textContent = "";
  // An edited bitmap is the size of the one it came from: the answers given to
  // the converter's questions about that size hold for it.
  await openLogo({ name: edited.name, bytes: edited.bytes, base: logo.base, source: logo.source + " (edited)",
    answers: edit.version === "bmp" ? logo.answers.slice() : [], edited: edit.version === "bmp" ? "" : edit.version });
}

$("editor").addEventListener("toggle", loadEditor);
$("edit-zoom").addEventListener("change", () => edit.pixels && drawEditor());
$("edit-undo").addEventListener("click", () => undoRedo(edit.undo, edit.redo));
$("edit-redo").addEventListener("click", () => undoRedo(edit.redo, edit.undo));
$("edit-keep").addEventListener("click", keepEdit);
$("edit-drop").addEventListener("click", () => {
  edit.logo = null;
  loadEditor();
});
for (const channel of ["r", "g", "b"]) $("edit-level-" + channel).addEventListener("change", changeLevel);
{
  const canvas = $("edit-canvas");
  canvas.addEventListener("pointerdown", (event) => {
    if (!edit.pixels) return;
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    const { x, y } = pixelAt(event);
    edit.stroke = editTool() === "pencil";
    applyTool(x, y, false);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!edit.stroke || !(event.buttons & 1)) return;
    const { x, y } = pixelAt(event);
    applyTool(x, y, true);
  });
  canvas.addEventListener("pointerup", () => {
    edit.stroke = null;
    drawEditor();  // the cursor where the stroke ended
    updateEditButtons();
  });
  canvas.addEventListener("focus", () => edit.pixels && drawEditor());
  canvas.addEventListener("blur", () => edit.pixels && drawEditor());
  canvas.addEventListener("keydown", (event) => {
    if (!edit.pixels) return;
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (moves[event.key]) {
      const [dx, dy] = moves[event.key];
      edit.cursor = {
        x: Math.max(0, Math.min(edit.width - 1, edit.cursor.x + dx)),
        y: Math.max(0, Math.min(edit.height - 1, edit.cursor.y + dy)),
      };
      drawEditor();
    } else if (event.key === " " || event.key === "Enter") {
      applyTool(edit.cursor.x, edit.cursor.y, false);
    } else if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "z") {
      if (event.shiftKey) undoRedo(edit.redo, edit.undo);
      else undoRedo(edit.undo, edit.redo);
    } else if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "y") {
      undoRedo(edit.redo, edit.undo);
    } else {
      return;
    }
    event.preventDefault();
  });
}

// ---- Wiring ----------------------------------------------------------------

$("file").addEventListener("change", () => {
  const file = $("file").files[0];
  if (file) openFile(file, "picture");
});
$("bios-file").addEventListener("change", () => {
  const file = $("bios-file").files[0];
  if (file) openFile(file, "bios");
});
// The version, colours and size the person chooses win over the BIOS's.
for (const id of ["fit-version", "fit-colours", "fit-size"]) {
  $(id).addEventListener("change", () => {
    chosen.add(id);
    runFit();
  });
}
for (const id of ["fit-dither", "fit-background"]) $(id).addEventListener("change", runFit);
$("fit-follow").addEventListener("click", () => {
  followBios();
  $("fit-version").focus();  // the button goes away with the choices
  runFit();
});
$("zoom").addEventListener("change", () => {
  for (const img of document.querySelectorAll(".picture img")) applyZoom(img);
});
$("replace").addEventListener("click", replaceLogo);
$("full-screen").addEventListener("change", showForSlot);
$("every-module").addEventListener("toggle", showModules);

// A file dropped anywhere on the page opens as a picked one.
let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  event.preventDefault();
  dragDepth++;
  $("drop-zone").hidden = false;
});
document.addEventListener("dragleave", () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) $("drop-zone").hidden = true;
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", (event) => {
  event.preventDefault();
  dragDepth = 0;
  $("drop-zone").hidden = true;
  const file = event.dataTransfer && event.dataTransfer.files[0];
  if (file) openFile(file);
});
document.body.dataset.busy = "0";
