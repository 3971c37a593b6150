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

// The box titles of the window, by MessageKind (Warning, Error, Information,
// Confirmation, Plain).
const kBoxTitles = ["Warning", "Error", "Information", "Confirm", "vexillor"];

// The converter's boxes as the page's own dialog; resolves with "yes", "no" or "ok".
function showBox(box, question) {
  const dialog = $("box");
  const text = box.text;
  $("box-title").textContent = kBoxTitles[box.kind] || "vexillor";
  $("box-text").textContent = text.replace(/\r\n|\n\r/g, "\n");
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
async function runAsking(logo, args, outputs, what) {
  let shown = 0;  // boxes already shown: a run again shows the same ones first
  for (;;) {
    const result = await cli(args, { [logo.name]: logo.bytes }, outputs, what, logo.answers);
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

// The logos follow the zoom; the boot screen is shown at its own size, or
// as wide as the page where that is narrower.
function applyZoom(img) {
  if (!img.naturalWidth) return;
  if (img.id === "screen" || img.classList.contains("bios-screen")) {
    img.style.width = img.naturalWidth + "px";
    return;
  }
  const zoom = Number($("zoom").value);
  img.style.width = img.naturalWidth * zoom + "px";
  img.style.height = img.naturalHeight * zoom + "px";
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

async function openFile(file) {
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
    state.picture = { name, bytes, base: baseName(name) };
    $("fit-source").textContent = name + " (" + bytes.length.toLocaleString("en") + " bytes)";
    $("fit").hidden = false;
    await runFit();
    return;
  }
  // A BIOS image leaves the current logo as it was.
  if (!logo && bytes.length >= 0x10000 && (await openBios({ name, bytes }))) return;
  state.picture = null;
  $("fit").hidden = true;
  await openLogo({ name, bytes, base: baseName(name), answers: [] });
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
// beside it; false once another logo is open.
async function drawScreen(logo, generation) {
  const { options, files } = screenPreview(logo);
  const result = await cli(["preview", ...options, fileArg(logo.name), "out.png"], files, ["out.png"], "Drawing…",
    logo.answers);
  if (generation !== state.logoGen) return false;
  if (result.files["out.png"]) showPng($("screen"), result.files["out.png"], "logo");
  const slot = options.includes("--full-screen") ? "As a full-screen logo" : "As the POST screen's logo";
  $("screen-note").textContent = [slot + (state.bios ? " of " + state.bios.name : " (no BIOS image open: the screen most BIOSes draw)") + ".",
    ...result.stdout].join("\n");
  return true;
}

// The current logo's boot screen drawn again after the BIOS or its slot changed.
async function redrawScreen() {
  if (state.logo) await drawScreen(state.logo, state.logoGen);
}

// An EPA file or a bitmap as the current logo: its facts, its picture, the
// boot screen, the EPA 1.0 check and the downloads.
async function openLogo(logo, generation = ++state.logoGen) {
  const info = await runAsking(logo, ["info", fileArg(logo.name)], [], "Reading " + logo.name + "…");
  if (generation !== state.logoGen) return;
  if (info.status !== 0) {
    clearLogo();
    showRefusal(info.answeredNo ? logo.name + ": not opened (the question was answered No)." : refusalText(info));
    status("");
    return;
  }
  state.logo = logo;
  forget("logo");
  $("logo").hidden = false;
  $("logo-title").textContent = "The logo: " + logo.name;
  $("facts").textContent = info.stdout.join("\n");
  $("downloads").replaceChildren();
  // A new image made with the logo before is not this logo's.
  $("replace-result").textContent = "";
  $("bios-download").replaceChildren();
  $("check").textContent = "";
  $("check-summary").textContent = "";
  $("check-details").hidden = true;
  for (const id of ["picture", "screen", "cells"]) $(id).removeAttribute("src");
  updateReplace();
  status(logo.name + " is open.");

  // Its size, from what `info` printed.
  const size = (label) => Number((info.stdout.find((line) => line.trim().startsWith(label)) || "").replace(/\D+/g, " ").trim());
  logo.width = size("Width");
  logo.height = size("Height");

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
  if (await draw("cells", ["--mark-cells"], "Checking…")) status(logo.name + " is open.");
}

// EPA 2.0, EPA 1.0 and a 4-bit bitmap, each written by `convert`; a bitmap
// becomes a 4-bit bitmap through the EPA 2.0 logo it converts to.
async function offerDownloads(logo, generation) {
  const list = $("downloads");
  const file = { [logo.name]: logo.bytes };
  const answers = logo.answers;
  const targets = [
    { label: "EPA 2.0", to: ["--to", "2.0"], out: logo.base + "-epa2.epa" },
    { label: "EPA 1.0", to: ["--to", "1.0"], out: logo.base + "-epa1.epa" },
  ];
  let epa2 = null;
  for (const target of targets) {
    if (logo.fitted === target.to[1]) {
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
  const bmpName = logo.base + "-4bit.bmp";
  let source = { name: logo.name, bytes: logo.bytes };
  if (isBitmapFile(logo.name, logo.bytes)) source = epa2;
  if (!source) {
    refusedItem(list, "4-bit bitmap", "the bitmap does not convert to EPA 2.0.");
    return;
  }
  const result = await cli(["convert", fileArg(source.name), fileArg(bmpName)], { [source.name]: source.bytes }, [bmpName], "Converting…",
    answers);
  if (generation !== state.logoGen) return;
  if (result.status === 0 && result.files[bmpName]) {
    downloadItem(list, "logo", "4-bit bitmap", bmpName, result.files[bmpName]);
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
  updateReplace();
}

// ---- Fitting any picture ---------------------------------------------------

function fitOptions() {
  const args = ["--to", $("fit-version").value, "--dither", $("fit-dither").value];
  const size = $("fit-size").value.trim().replace(/\s+/g, "").replace(/[X×]/g, "x");
  if (size) args.push("--size", size);
  args.push("--background", $("fit-background").value);
  return args;
}

async function runFit() {
  const picture = state.picture;
  if (!picture) return;
  const generation = ++state.logoGen;
  showRefusal("");
  const out = picture.base + ".epa";
  const version = $("fit-version").value;
  const result = await cli(["fit", ...fitOptions(), fileArg(picture.name), fileArg(out)], { [picture.name]: picture.bytes }, [out],
    "Fitting " + picture.name + "…");
  if (generation !== state.logoGen) return;
  if (result.status !== 0 || !result.files[out]) {
    clearLogo();
    showRefusal(refusalText(result));
    status("");
    return;
  }
  $("fit").dataset.ms = String(Math.round(result.ms));
  const logo = { name: out, bytes: result.files[out], base: picture.base, answers: [], fitted: version };
  await openLogo(logo, generation);
}

// ---- A BIOS image ----------------------------------------------------------

// True when `bios list` reads the file as an Award BIOS image.
async function openBios(image) {
  const generation = ++state.biosGen;
  const listed = await cli(["bios", "list", fileArg(image.name)], { [image.name]: image.bytes }, [], "Reading " + image.name + "…");
  if (generation !== state.biosGen) return true;
  if (listed.stdout.length === 0) return false;
  state.bios = image;
  forget("bios");
  $("bios").hidden = false;
  $("bios-title").textContent = "The BIOS image: " + image.name;
  $("modules").textContent = [...listed.stdout, said(listed)].join("\n").trim();
  $("replace-result").textContent = "";
  $("bios-download").replaceChildren();
  const logos = $("bios-logos");
  logos.replaceChildren();
  const text = listed.stdout.join("\n");
  const kinds = [
    { present: text.includes("<- POST-screen logo"), flag: [], label: "POST-screen logo" },
    { present: text.includes("<- full-screen logo"), flag: ["--full-screen"], label: "Full-screen logo" },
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
    const shown = await cli(["preview", "--screen", ...kind.flag, "--bios", fileArg(image.name), "logo.epa", "logo.png"],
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
      note.textContent = shown.stdout.join("\n");
      figure.append(note);
    } else {
      caption.textContent += ": another format";
    }
  }
  $("replace-which").hidden = !(kinds[0].present && kinds[1].present);
  $("full-screen").checked = !kinds[0].present && kinds[1].present;
  updateReplace();
  await redrawScreen();
  status(image.name + " is open as a BIOS image.");
  return true;
}

function updateReplace() {
  const ready = Boolean(state.bios && state.logo);
  $("replace").disabled = !ready;
  $("replace-hint").textContent = ready ? "puts " + state.logo.name + " into " + state.bios.name + "; the new image is read back and checked before it is offered."
    : "Open or fit a logo first.";
}

async function replaceLogo() {
  const image = state.bios, logo = state.logo;
  if (!image || !logo) return;
  const base = baseName(image.name);
  const out = base + "-new" + (image.name.slice(base.length) || ".bin");  // the image's own extension, as written
  const flags = $("full-screen").checked ? ["--full-screen"] : [];
  const files = { [image.name]: image.bytes, [logo.name]: logo.bytes };
  if (logo.name === image.name) {
    $("replace-result").textContent = "The logo and the image have the same name; rename one of them.";
    return;
  }
  const result = await cli(["bios", "replace", ...flags, fileArg(image.name), fileArg(logo.name), fileArg(out)], files, [out], "Putting the logo in…",
    logo.answers);
  $("bios-download").replaceChildren();
  if (result.status === 0 && result.files[out]) {
    $("replace-result").textContent = result.stdout.join("\n");
    downloadItem($("bios-download"), "bios", "The new BIOS image", out, result.files[out]);
  } else {
    $("replace-result").textContent = "Not replaced: " + refusalText(result);
  }
}

// ---- Wiring ----------------------------------------------------------------

$("file").addEventListener("change", () => {
  const file = $("file").files[0];
  if (file) openFile(file);
});
for (const id of ["fit-version", "fit-dither", "fit-size", "fit-background"]) {
  $(id).addEventListener("change", runFit);
}
$("zoom").addEventListener("change", () => {
  for (const img of document.querySelectorAll(".picture img")) applyZoom(img);
});
$("replace").addEventListener("click", replaceLogo);
$("full-screen").addEventListener("change", redrawScreen);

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
