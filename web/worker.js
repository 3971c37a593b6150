// Runs vexillor-cli commands for the page, off its main thread. Every command
// gets a fresh instance of the compiled program (as a shell starts a fresh
// process), its input files in /work of that instance's memory, and sends
// back what it printed, the boxes it showed, its exit status and the files
// it wrote. Nothing leaves the browser.
//
// This text follows the compiled program's loader (createVexillor) in the
// worker's script; see make_engine.py. The page's first message brings the
// compiled program's bytes.
/* global createVexillor */
"use strict";

let compiled = null;  // a promise of the WebAssembly.Module, compiled once
const kYes = 1, kNo = 2;  // button bits
const kAnswerNo = 1;  // MessageResult::No

function engine() {
  if (!compiled) throw new Error("the page has not sent the compiled program");
  return compiled;
}

async function run(request) {
  const module = await engine();
  const stdout = [], stderr = [], boxes = [];
  const answers = [...(request.answers || [])];
  const started = performance.now();
  const instance = await createVexillor({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made));
      return {};
    },
    print: (line) => stdout.push(line),
    printErr: (line) => stderr.push(line),
    // A question takes the next of the answers the person gave; one they
    // have not been asked yet is answered No and marked, for the page to ask.
    onBox: (text, kind, buttons, answer) => {
      const question = (buttons & kYes) && (buttons & kNo);
      if (!question) {
        boxes.push({ text, kind, buttons, answer });
        return answer;
      }
      const given = answers.length > 0 ? answers.shift() : null;
      boxes.push({ text, kind, buttons, answer: given === null ? kAnswerNo : given, unanswered: given === null });
      return given === null ? kAnswerNo : given;
    },
  });
  const fs = instance.FS;
  fs.mkdir("/work");
  fs.chdir("/work");
  for (const [name, bytes] of Object.entries(request.files || {})) fs.writeFile(name, bytes);
  let status;
  try {
    status = instance.callMain(request.args);
  } catch (error) {
    stderr.push("vexillor-cli stopped: " + error);
    status = 70;
  }
  const files = {};
  const transfer = [];
  for (const name of request.outputs || []) {
    try {
      const bytes = fs.readFile(name);
      files[name] = bytes;
      transfer.push(bytes.buffer);
    } catch (missing) {
      // not written: the command refused, and says why
    }
  }
  return { id: request.id, status, stdout, stderr, boxes, files, ms: performance.now() - started, transfer };
}

self.onmessage = async (event) => {
  const request = event.data;
  if (request.wasm) {
    compiled = WebAssembly.compile(request.wasm);
    return;
  }
  try {
    const answer = await run(request);
    const transfer = answer.transfer;
    delete answer.transfer;
    self.postMessage(answer, transfer);
  } catch (error) {
    self.postMessage({ id: request.id, status: 70, stdout: [], stderr: [String(error)], boxes: [], files: {}, ms: 0 });
  }
};
