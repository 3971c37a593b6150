// Runs vexillor-cli commands for the page, off its main thread. Every command
// gets a fresh instance of the compiled program (as a shell starts a fresh
// process), its input files in /work of that instance's memory, and sends
// back what it printed, the boxes it showed, its exit status and the files
// it wrote. Nothing leaves the browser.
/* global createVexillor */
"use strict";
importScripts("vexillor.js");

let compiled = null;  // the WebAssembly.Module, compiled once

async function engine() {
  if (!compiled) {
    const response = await fetch("vexillor.wasm");
    if (!response.ok) throw new Error("vexillor.wasm could not be loaded (" + response.status + ")");
    compiled = await WebAssembly.compile(await response.arrayBuffer());
  }
  return compiled;
}

async function run(request) {
  const module = await engine();
  const stdout = [], stderr = [], boxes = [];
  const started = performance.now();
  const instance = await createVexillor({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made));
      return {};
    },
    print: (line) => stdout.push(line),
    printErr: (line) => stderr.push(line),
    onBox: (text, kind, buttons, answer) => boxes.push({ text, kind, buttons, answer }),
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
  try {
    const answer = await run(request);
    const transfer = answer.transfer;
    delete answer.transfer;
    self.postMessage(answer, transfer);
  } catch (error) {
    self.postMessage({ id: request.id, status: 70, stdout: [], stderr: [String(error)], boxes: [], files: {}, ms: 0 });
  }
};
