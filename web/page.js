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
  if (/ of it (will )?shows?\b|does not draw/.test(text)) return "help-cut";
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

// The logo slots of the image, from what `bios list` printed: for the
// POST screen's logo and the full-screen logo, the module's logo (version,
// size, 256 colours) and whether and where the BIOS shows it.
function slotsOf(lines) {
  const slots = { post: null, full: null, knowsEpa2: true };
  const key = (kind) => (kind === "POST-screen" ? "post" : "full");
  for (const line of lines) {
    const module = /^0x([0-9A-F]+)\s.*<- (POST-screen|full-screen) logo: (.*)$/.exec(line);
    if (module) {
      const logo = /EPA (1\.0|2\.0),? (\d+) x (\d+)/.exec(module[3]);
      slots[key(module[2])] = {
        offset: module[1], version: logo ? logo[1] : null, width: logo ? Number(logo[2]) : 0,
        height: logo ? Number(logo[3]) : 0, colours256: /256 colours/.test(module[3]), shown: null, where: "",
      };
      continue;
    }
    const screen = /^\s+0x([0-9A-F]+) (POST-screen|full-screen) logo: (shown|never shown)[: ]*(.*)$/.exec(line);
    const slot = screen && slots[key(screen[2])];
    if (slot && slot.offset === screen[1]) {
      slot.shown = screen[3] === "shown";
      slot.where = screen[4];
    }
    if (/^EPA 2\.0 logos: not known/.test(line)) slots.knowsEpa2 = false;
  }
  return slots;
}

// The slot a new logo goes into: the one ticked, else the one the BIOS shows.
function currentSlot() {
  if (!state.bios) return null;
  return state.bios.slots[$("full-screen").checked ? "full" : "post"];
}

// With a BIOS image open, the fit takes the version and size of the logo
// that BIOS has in the slot: what it reads and shows whole there. The person
// may choose otherwise; the boot screen then says what the BIOS does with it.
function followBios() {
  const slot = currentSlot();
  if (!slot || !slot.version) {
    $("fit-follows").textContent = "";
    return;
  }
  const version = slot.version === "2.0" && !state.bios.slots.knowsEpa2 ? "1.0" : slot.version;
  $("fit-version").value = version;
  $("fit-size").value = slot.width + "x" + slot.height;
  const where = $("full-screen").checked ? "its full-screen logo" : "the logo of its POST screen";
  $("fit-follows").textContent = "Made for " + state.bios.name + ": EPA " + version + ", " + slot.width + " x " +
    slot.height + ", as " + where + " is. Choose otherwise, and step 3 shows what this BIOS will do with it.";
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
// beneath; a logo the BIOS would cut or not draw is said so at the fit too,
// before it goes into the image. False once another logo is open.
async function drawScreen(logo, generation) {
  const { options, files } = screenPreview(logo);
  const result = await cli(["preview", ...options, fileArg(logo.name), "out.png"], files, ["out.png"], "Drawing…",
    logo.answers);
  if (generation !== state.logoGen) return false;
  $("screen-empty").hidden = true;
  $("screen-part").hidden = false;
  if (result.files["out.png"]) showPng($("screen"), result.files["out.png"], "logo");
  const slot = options.includes("--full-screen") ? "As a full-screen logo" : "As the POST screen's logo";
  $("screen-note").textContent = [slot + (state.bios ? " of " + state.bios.name : " (no BIOS image open: the screen most BIOSes draw)") + ".",
    ...result.stdout].join("\n");
  const warning = result.stdout.find((line) => /^only \d+ x \d+ of |^this BIOS does not draw /.test(line));
  $("slot-warning").textContent = warning && state.bios ? state.bios.name + ": " + warning : "";
  $("slot-warning").hidden = !(warning && state.bios);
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
  $("logo-title").textContent = logo.fitted ? "The logo made from " + logo.source : "The logo: " + logo.name;
  $("facts").textContent = info.stdout.join("\n");
  // A damaged or short logo is shown, and said to be so, but never put into a BIOS image.
  const damaged = info.stdout.find((line) => line.startsWith("Note : damaged"));
  logo.damaged = Boolean(damaged);
  if (damaged) showRefusal(logo.source + " is damaged (" + damaged.replace(/^Note : damaged: /, "") + ").");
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
  if (await draw("cells", ["--mark-cells"], "Checking…")) opened();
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
  const logo = { name: out, bytes: result.files[out], base: picture.base, source: picture.name, answers: [], fitted: version };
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
  image.slots = slotsOf(listed.stdout);
  forget("bios");
  $("bios").hidden = false;
  $("bios-skip").hidden = true;
  $("bios-title").textContent = "The BIOS image: " + image.name;
  $("bios-summary").textContent = biosSummary(image);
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
  // Both slots: the one the BIOS shows is ticked (the POST logo where it shows both).
  const { post, full } = image.slots;
  $("replace-which").hidden = !(post && full);
  $("full-screen").checked = !post || Boolean(full && full.shown && post.shown === false);
  updateReplace();
  status(image.name + " is open as a BIOS image: now your picture or logo, in step 2.");
  if (state.picture) {
    followBios();
    await runFit();
  } else {
    await redrawScreen();
  }
  return true;
}

// One sentence on what the image shows, for a person: each logo, its
// version and size, and whether the BIOS shows it.
function biosSummary(image) {
  const { post, full, knowsEpa2 } = image.slots;
  const parts = [];
  for (const [slot, what] of [[post, "a POST-screen logo"], [full, "a full-screen logo"]]) {
    if (!slot) continue;
    const logo = slot.version ? "EPA " + slot.version + " " + slot.width + " x " + slot.height + (slot.colours256 ? ", 256 colours" : "")
      : "another format";
    parts.push(what + " (" + logo + ")" + (slot.shown === false ? ", which this BIOS never shows (" + slot.where + ")"
      : slot.shown ? ", shown " + slot.where : ""));
  }
  if (parts.length === 0) return image.name + " holds no logo module this page can replace.";
  return image.name + " holds " + parts.join(", and ") + "." + (knowsEpa2 ? "" : " Its BIOS shows EPA 1.0 logos only.");
}

function updateReplace() {
  const logo = state.logo, image = state.bios;
  const ready = Boolean(image && logo && !logo.damaged);
  $("replace").disabled = !ready;
  $("replace-hint").textContent = !image ? "Open your BIOS image in step 1 to put the logo into it."
    : !logo ? "Open or fit a logo first, in step 2."
    : logo.damaged ? "A damaged logo is never put into a BIOS image: make it again from its picture."
    : "puts the logo into " + image.name + "; the new image is read back and checked before it is offered.";
  $("bios-step").classList.toggle("waiting", !image);
}

async function replaceLogo() {
  const image = state.bios, logo = state.logo;
  if (!image || !logo) return;
  const base = baseName(image.name);
  const out = base + "-new" + (image.name.slice(base.length) || ".bin");  // the image's own extension, as written
  const flags = $("full-screen").checked ? ["--full-screen"] : [];
  const files = { [image.name]: image.bytes, [logo.name]: logo.bytes };
  if (logo.damaged) return;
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
  if (file) openFile(file, "picture");
});
$("bios-file").addEventListener("change", () => {
  const file = $("bios-file").files[0];
  if (file) openFile(file, "bios");
});
for (const id of ["fit-version", "fit-dither", "fit-size", "fit-background"]) {
  $(id).addEventListener("change", runFit);
}
$("zoom").addEventListener("change", () => {
  for (const img of document.querySelectorAll(".picture img")) applyZoom(img);
});
$("replace").addEventListener("click", replaceLogo);
$("full-screen").addEventListener("change", async () => {
  if (state.picture) {
    followBios();
    await runFit();
  } else {
    await redrawScreen();
  }
});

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
