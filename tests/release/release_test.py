#!/usr/bin/env python3
"""Builds the release packages with ./release and checks what a user gets.

    tests/release/release_test.py

- dist/vexillor-VERSION-win32.zip holds exactly vexillor.exe, uninstall.exe,
  readme.txt (CRLF lines) and the .htm and .png files of resources/help;
- its programs are 32-bit, stripped (no COFF symbol table, no debug sections)
  and carry the header checksum of the stripped file;
- the win64 zip, unpacked into a fresh folder, starts under Wine in a fresh
  prefix in Xvfb without the damaged-program question, and a copy with one
  byte changed does ask it;
- dist/vexillor-cli-VERSION-win32.zip holds the 32-bit vexillor-cli.exe,
  stripped with its checksum, and a CRLF readme with its usage;
- the Linux tarball holds vexillor-cli-VERSION/bin/vexillor-cli and README;
  the program runs, is stripped and has no sanitizer in it;
- `cmake --install build/release-native --prefix DIR` makes DIR/bin/vexillor-cli;
- a second ./release writes the same zips and tarball, byte for byte.

Exits non-zero on the first failure, naming it.
"""
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from pe_checksum import checksum  # noqa: E402

MAIN_TITLE = r"^Vexillor \(ver\.1\.50\)$"
PRODUCT_NAME = "Vexillor: BIOS logo conversion tool"


def fail(message):
    sys.exit(f"release_test: FAILED: {message}")


def check(condition, message):
    if not condition:
        fail(message)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        m = re.search(r"project\(vexillor VERSION ([0-9.]+)", f.read())
    check(m is not None, "no project version in CMakeLists.txt")
    return m.group(1)


def help_dir():
    return os.environ.get("VEXILLOR_HELP_DIR", os.path.join(ROOT, "resources", "help"))


def run_release(*args):
    started = time.monotonic()
    r = subprocess.run([os.path.join(ROOT, "release"), *args], cwd=ROOT,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(f"  {' '.join(['./release', *args])}: {time.monotonic() - started:.0f} s")
    check(r.returncode == 0, f"./release {' '.join(args)} exited {r.returncode}:\n{r.stdout}")


# ---- PE files -----------------------------------------------------------------------

def pe_facts(data):
    """Machine, symbol table pointer and count, section names, stored and computed checksum."""
    check(data[:2] == b"MZ", "not a Windows program (no MZ)")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    check(data[pe:pe + 4] == b"PE\0\0", "no PE signature")
    machine, sections, _, symtab, symbols, optsize, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    field = pe + 4 + 20 + 64
    (stored,) = struct.unpack_from("<I", data, field)
    # The string table follows the symbols; it also holds section names longer
    # than eight bytes (.eh_frame), which a section header gives as "/offset".
    strings_at = symtab + 18 * symbols if symtab else 0
    strings = b""
    if strings_at and strings_at + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, strings_at)
        strings = data[strings_at:strings_at + size]
    names = []
    table = pe + 4 + 20 + optsize
    for i in range(sections):
        raw = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("ascii", "replace")
        if raw.startswith("/") and raw[1:].isdigit() and int(raw[1:]) < len(strings):
            raw = strings[int(raw[1:]):].split(b"\0")[0].decode("ascii", "replace")
        names.append(raw)
    string_names = [n.decode("ascii", "replace") for n in strings[4:].split(b"\0") if n]
    return {"machine": machine, "symtab": symtab, "symbols": symbols, "sections": names,
            "strings": string_names, "stored": stored, "computed": checksum(data, field), "field": field}


def check_program(name, data, machine, objdump):
    facts = pe_facts(data)
    check(facts["machine"] == machine, f"{name}: machine {facts['machine']:#x}, expected {machine:#x}")
    check(facts["symbols"] == 0, f"{name}: not stripped: {facts['symbols']} symbols")
    # What is left of the string table names sections (.eh_frame), no symbol.
    extra = [n for n in facts["strings"] if n not in facts["sections"]]
    check(not extra, f"{name}: not stripped: the string table holds {extra[:5]}")
    debug = [s for s in facts["sections"] if s.startswith(".debug") or s.startswith("/")]
    check(not debug, f"{name}: debug sections left: {debug}")
    check(facts["stored"] != 0, f"{name}: no header checksum stamped")
    check(facts["stored"] == facts["computed"],
          f"{name}: header checksum {facts['stored']:#x}, the file's is {facts['computed']:#x}")
    with tempfile.NamedTemporaryFile(suffix=".exe") as f:
        f.write(data)
        f.flush()
        out = subprocess.run([objdump, "-h", f.name], stdout=subprocess.PIPE, text=True, check=True).stdout
    check(".text" in out and ".debug" not in out, f"{name}: objdump -h shows debug sections or no .text:\n{out}")
    return facts


def check_win32_zip(ver):
    path = os.path.join(ROOT, "dist", f"vexillor-{ver}-win32.zip")
    check(os.path.isfile(path), f"{path} was not written")
    hdir = help_dir()
    with tempfile.TemporaryDirectory() as scratch:
        guide = os.path.join(scratch, "help.htm")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "embed_images.py"),
                        os.path.join(hdir, "help.htm"), guide], check=True)
        with open(guide, "rb") as f:
            embedded = f.read()
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, f"{path}: a damaged member")
        names = z.namelist()
        expected = ["Vexillor/vexillor.exe", "Vexillor/uninstall.exe", "Vexillor/help.htm", "readme.txt"]
        check(names == expected, f"{path} holds {names}, expected {expected} in that order")
        shipped = z.read("Vexillor/help.htm")
        check(shipped == embedded, f"{path}: help.htm is not the guide with its pictures put inside")
        check(b'src="data:image/png;base64,' in shipped and not re.search(rb'src="[^"d][^"]*\.png"', shipped),
              f"{path}: help.htm still points at picture files")
        readme = z.read("readme.txt")
        check(readme.count(b"\n") > 20 and readme.count(b"\n") == readme.count(b"\r\n")
              and readme.count(b"\r") == readme.count(b"\r\n"),
              "readme.txt does not have CRLF line ends throughout")
        text = readme.decode("ascii")
        for needed in ("vexillor.exe", "uninstall.exe", "help.htm", "HKEY_CURRENT_USER\\Software\\Vexillor",
                       f"Vexillor {ver}", "Uninstall", "Desktop", "Start menu"):
            check(needed in text, f"readme.txt does not mention {needed!r}")
        stamps = {z.getinfo(n).date_time for n in names}
        check(len(stamps) == 1, f"{path}: entries carry different dates {stamps}")
        for program in ("vexillor.exe", "uninstall.exe"):
            check_program(f"win32 {program}", z.read("Vexillor/" + program), 0x14C, "i686-w64-mingw32-objdump")
            built = os.path.join(ROOT, "build", "release-win32", "window", program)
            with open(built, "rb") as f:
                unstripped = pe_facts(f.read())
            # The stripped file really lost something: the linked one has its symbols.
            check(unstripped["symbols"] > 0, f"{built} has no symbols, so the strip check proves nothing")
    print(f"  {os.path.basename(path)}: {len(names)} files, stripped, checksums right")


def checked_zip(path, expected):
    """PATH opened, once it is there, undamaged, holding EXPECTED in that order."""
    check(os.path.isfile(path), f"{path} was not written")
    z = zipfile.ZipFile(path)
    check(z.testzip() is None, f"{path}: a damaged member")
    names = z.namelist()
    check(names == expected, f"{path} holds {names}, expected {expected}")
    return z


def check_cli_zip(ver):
    top = f"vexillor-cli-{ver}"
    path = os.path.join(ROOT, "dist", f"{top}-win32.zip")
    with checked_zip(path, [f"{top}/vexillor-cli.exe", f"{top}/readme.txt"]) as z:
        readme = z.read(f"{top}/readme.txt")
        check(readme.count(b"\n") > 20 and readme.count(b"\n") == readme.count(b"\r\n"),
              f"{path}: readme.txt does not have CRLF line ends throughout")
        text = readme.decode("ascii")
        for needed in ("vexillor-cli.exe convert", "vexillor-cli.exe bios replace", "command prompt",
                       "Usage:", "at your own risk"):
            check(needed in text, f"{path}: readme.txt does not mention {needed!r}")
        check_program("win32 vexillor-cli.exe", z.read(f"{top}/vexillor-cli.exe"), 0x14C, "i686-w64-mingw32-objdump")
    print(f"  {os.path.basename(path)}: vexillor-cli.exe stripped, readme with its usage")


def check_web_zip(ver):
    top = f"vexillor-web-{ver}"
    path = os.path.join(ROOT, "dist", f"{top}.zip")
    expected = [f"{top}/{n}" for n in ("index.html", "page.js", "engine.js", "style.css", "sw.js",
                                       "manifest.webmanifest", "icon.svg", "readme.txt")]
    with checked_zip(path, expected) as z:
        page = z.read(f"{top}/index.html").decode("utf-8")
        for needed in ('src="engine.js"', 'src="page.js"', 'href="style.css"'):
            check(needed in page, f"{path}: index.html does not load {needed}")
        check("http:" not in page and "https:" not in page, f"{path}: index.html names another address")
        engine = z.read(f"{top}/engine.js").decode("utf-8")
        # The compiled program inside: base64 of "\0asm" and version 1.
        check('wasm: "AGFzbQEAAAA' in engine, f"{path}: engine.js carries no WebAssembly program")
        check("createVexillor" in engine and "onmessage" in engine, f"{path}: engine.js has no worker script")
        readme = z.read(f"{top}/readme.txt")
        check(readme.count(b"\n") == readme.count(b"\r\n"), f"{path}: readme.txt is not CRLF throughout")
        check(b"index.html" in readme and b"at your own risk" in readme, f"{path}: readme.txt says too little")
        worker = z.read(f"{top}/sw.js").decode("utf-8")
        for name in ("index.html", "page.js", "engine.js", "style.css", "manifest.webmanifest", "icon.svg"):
            check(f'"{name}"' in worker, f"{path}: sw.js does not keep {name}")
    print(f"  {os.path.basename(path)}: the page's files and a readme")


def check_tarball(ver, tmp):
    top = f"vexillor-cli-{ver}"
    path = os.path.join(ROOT, "dist", f"{top}-linux-x86_64.tar.gz")
    check(os.path.isfile(path), f"{path} was not written")
    with tarfile.open(path) as t:
        names = sorted(m.name.rstrip("/") for m in t.getmembers())
        expected = sorted([top, f"{top}/README", f"{top}/bin", f"{top}/bin/vexillor-cli"])
        check(names == expected, f"{path} holds {names}, expected {expected}")
        t.extractall(tmp)
    binary = os.path.join(tmp, top, "bin", "vexillor-cli")
    check(os.access(binary, os.X_OK), f"{binary} is not executable")
    with open(os.path.join(tmp, top, "README")) as f:
        readme = f.read()
    check("vexillor-cli convert" in readme and "vexillor-cli info" in readme, "the tarball's README shows no usage")
    check_cli(binary, tmp)
    with open(binary, "rb") as f:
        elf = f.read()
    check(elf[:4] == b"\x7fELF" and elf[4] == 2 and struct.unpack_from("<H", elf, 18)[0] == 62,
          f"{binary} is not an x86-64 ELF program")
    nm = subprocess.run(["nm", binary], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    check("no symbols" in nm, f"{binary} is not stripped: nm lists\n{nm[:500]}")
    dyn = subprocess.run(["nm", "-D", binary], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    check(dyn.strip() and not re.search(r"__(asan|ubsan)_", dyn), f"{binary} uses a sanitizer runtime")
    ldd = subprocess.run(["ldd", binary], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    check("libstdc++" in ldd or "libc++" in ldd, f"ldd shows no C++ runtime:\n{ldd}")
    check(not re.search(r"lib(asan|ubsan|clang_rt)", ldd), f"{binary} is linked with a sanitizer:\n{ldd}")
    print(f"  {os.path.basename(path)}: runs, stripped, no sanitizer")


def bmp_136x126():
    """A 4-bit bitmap of 136 x 126 pixels, two colours per 8 x 14 cell."""
    w, h = 136, 126
    stride = (w * 4 + 31) // 32 * 4
    palette = b"".join(struct.pack("<BBBB", (i * 16) & 255, (i * 32) & 255, (i * 64) & 255, 0) for i in range(16))
    rows = b""
    for y in range(h):
        row = bytearray(stride)
        for x in range(0, w, 2):
            a = 1 if (x // 8 + y // 14) % 2 else 0
            row[x // 2] = (a << 4) | a
        rows += bytes(row)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
    return header + info + palette + rows


def check_cli(binary, tmp):
    r = subprocess.run([binary, "--version"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(r.returncode == 0 and r.stdout.startswith("vexillor-cli 1.50"),
          f"{binary} --version: exit {r.returncode}, printed {r.stdout!r} {r.stderr!r}")
    src = os.path.join(tmp, "logo.bmp")
    out = os.path.join(tmp, "logo.epa")
    with open(src, "wb") as f:
        f.write(bmp_136x126())
    r = subprocess.run([binary, "convert", src, out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(r.returncode == 0, f"{binary} convert: exit {r.returncode}: {r.stderr}")
    with open(out, "rb") as f:
        check(f.read(4) == b"AWBM", f"{binary} convert wrote no EPA 2.0 file")


# Lintian's tags the package may carry, each explained in README.md.
LINTIAN_ALLOWED = {"initial-upload-closes-no-bugs"}


def help_commands_and_options(binary):
    """The commands and the options --help lists, as the manual page must."""
    text = subprocess.run([binary, "--help"], check=True, capture_output=True, text=True).stdout
    commands = re.findall(r"^  ((?:bios )?[a-z]+)\s{2,}\S", text, re.M)
    options = re.findall(r"^  (--[a-z-]+)", text, re.M)
    return commands, options


def check_deb(ver, tmp):
    """The Debian package: its files, its control fields, its manual page
    against --help, lintian's verdict, the program installed into a scratch
    root running, the page rendered by man and the completion answering."""
    name = f"vexillor-cli_{ver}-1_amd64.deb"
    path = os.path.join(ROOT, "dist", name)
    check(os.path.isfile(path), f"{path} was not written")
    listing = subprocess.run(["dpkg-deb", "-c", path], check=True, capture_output=True, text=True).stdout
    files = sorted(line.split()[-1].lstrip(".") for line in listing.splitlines() if not line.startswith("d"))
    expected = sorted(["/usr/bin/vexillor-cli", "/usr/share/man/man1/vexillor-cli.1.gz",
                       "/usr/share/doc/vexillor-cli/copyright", "/usr/share/doc/vexillor-cli/changelog.Debian.gz",
                       "/usr/share/bash-completion/completions/vexillor-cli"])
    check(files == expected, f"{name} holds {files}, expected {expected}")
    fields = {}
    for key in ("Package", "Version", "Architecture", "Depends", "Section", "Maintainer"):
        fields[key] = subprocess.run(["dpkg-deb", "-f", path, key], check=True, capture_output=True,
                                     text=True).stdout.strip()
    check(fields["Package"] == "vexillor-cli" and fields["Version"] == f"{ver}-1" and fields["Architecture"] == "amd64",
          f"{name}: control fields {fields}")
    check("libc6" in fields["Depends"] and "libstdc++6" in fields["Depends"], f"{name}: Depends is {fields['Depends']}")

    # Installed into a scratch root, as dpkg unpacks it.
    root = os.path.join(tmp, "deb-root")
    subprocess.run(["dpkg-deb", "-x", path, root], check=True)
    binary = os.path.join(root, "usr", "bin", "vexillor-cli")
    check_cli(binary, tmp)

    # The manual page: every section, every command and option of --help.
    page = os.path.join(root, "usr", "share", "man", "man1", "vexillor-cli.1.gz")
    with gzip.open(page, "rt") as f:
        roff = f.read()
    sections = re.findall(r"^\.SH (.+)$", roff, re.M)
    check(sections == ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "JSON OUTPUT", "FILES", "EXAMPLES",
                       "SEE ALSO"],
          f"{name}: the manual page's sections are {sections}")
    commands, options = help_commands_and_options(binary)
    described = re.findall(r"^\.TP\n\\fB(.+?)\\fR", roff, re.M)
    described = [d.replace("\\-", "-") for d in described]
    for command in commands:
        check(command in described, f"{name}: the manual page does not describe the command {command!r}")
    for option in options:
        check(any(d == option or d.startswith(option + " ") for d in described),
              f"{name}: the manual page does not describe the option {option!r}")
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env)
    check(shown.returncode == 0 and not shown.stderr.strip(), f"man warns about the page: {shown.stderr.strip()}")
    for needed in ("VEXILLOR-CLI(1)", "bios replace", "EXIT STATUS", "EXAMPLES"):
        check(needed in shown.stdout, f"man's rendering of the page lacks {needed!r}")
    check("vexillor-cli bios replace board.bin logo.epa mine.bin" in shown.stdout,
          "the examples do not go the whole way into a BIOS image")

    # Bash completion: the commands, a command's options, an option's values.
    completion = os.path.join(root, "usr", "share", "bash-completion", "completions", "vexillor-cli")
    script = f"""source /usr/share/bash-completion/bash_completion; source {completion}
        ask() {{ COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${{#COMP_LINE}};
                 COMPREPLY=(); _vexillor_cli; echo "${{COMPREPLY[*]}}"; }}
        ask vexillor-cli ''; ask vexillor-cli bios r; ask vexillor-cli fit --col; ask vexillor-cli fit --dither ''"""
    answers = subprocess.run(["bash", "-c", script], capture_output=True, text=True).stdout.splitlines()
    check(answers[:4] == ["convert info check fit preview bios --help --version", "replace", "--colours",
                          "none diffusion"], f"bash completion answered {answers}")

    # Lintian: no error, and no warning but those explained in the README.
    verdict = subprocess.run(["lintian", "--no-tag-display-limit", path], capture_output=True, text=True)
    tags = [line for line in verdict.stdout.splitlines() if line[:2] in ("E:", "W:")]
    # "W: vexillor-cli: TAG [where]"
    unexplained = [t for t in tags if t.split()[2] not in LINTIAN_ALLOWED]
    check(not unexplained, f"lintian reports {unexplained}")
    print(f"  {name}: its files, the manual page (every command and option of --help), man, completion, lintian")


def check_cmake_install(tmp):
    prefix = os.path.join(tmp, "prefix with space")
    r = subprocess.run(["cmake", "--install", os.path.join(ROOT, "build", "release-native"), "--prefix", prefix],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(r.returncode == 0, f"cmake --install failed:\n{r.stdout}")
    installed = []
    for d, _, files in os.walk(prefix):
        installed += [os.path.relpath(os.path.join(d, f), prefix) for f in files]
    check(installed == ["bin/vexillor-cli"], f"cmake --install put {installed} into the prefix")
    binary = os.path.join(prefix, "bin", "vexillor-cli")
    r = subprocess.run([binary, "--version"], stdout=subprocess.PIPE, text=True)
    check(r.returncode == 0 and r.stdout.startswith("vexillor-cli 1.50"), f"installed {binary} --version failed")
    print("  cmake --install: bin/vexillor-cli")


# ---- Under Wine ---------------------------------------------------------------------

def xdotool_search(pattern, visible=True):
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", pattern]
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return r.stdout.split()


def wait_for(pattern, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = xdotool_search(pattern)
        if found:
            return found
        time.sleep(0.2)
    return []


def geometry(window):
    out = subprocess.run(["xwininfo", "-id", window], stdout=subprocess.PIPE, text=True).stdout
    w = int(re.search(r"Width: (\d+)", out).group(1))
    h = int(re.search(r"Height: (\d+)", out).group(1))
    return w, h


def start_program(exe, env):
    return subprocess.Popen(["wine", exe], cwd=os.path.dirname(exe), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_wine(process, env):
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wine_part(zip_path, tmp):
    """Runs inside xvfb-run: the unpacked win64 zip in a fresh prefix."""
    app = os.path.join(tmp, "unpacked Vexillor")
    os.makedirs(app)
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(app)
    exe = os.path.join(app, "Vexillor", "vexillor.exe")
    env = dict(os.environ, WINEPREFIX=os.path.join(tmp, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="winedbg.exe=d")
    started = time.monotonic()
    r = subprocess.run([os.path.join(ROOT, "cmake", "wine-prefix.sh"), env["WINEPREFIX"]], env=env)
    check(r.returncode == 0, "making the Wine prefix failed")
    # A product name already there: no first-run dialog, straight to the main window.
    r = subprocess.run(["wine", "reg", "add", r"HKCU\Software\Vexillor", "/v", "Product name",
                        "/d", PRODUCT_NAME, "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(r.returncode == 0, "wine reg add of the product name failed")
    print(f"  Wine prefix ready in {time.monotonic() - started:.0f} s")
    check(not xdotool_search(MAIN_TITLE, visible=False), "a Vexillor window exists before the start")

    # The sound program: main window, and no damaged-program question after it.
    program = start_program(exe, env)
    try:
        found = wait_for(MAIN_TITLE, 60)
        check(found, "vexillor.exe from the unpacked zip showed no main window within 60 s")
        w, h = geometry(found[0])
        check(w >= 481 and h >= 290, f"the window titled Vexillor is {w} x {h}, not the main window")
        confirm = wait_for("^Confirm$", 5)
        check(not confirm, "the unpacked vexillor.exe asks the damaged-program question")
        check(program.poll() is None, f"vexillor.exe ended (exit {program.returncode}) instead of running")
    finally:
        stop_wine(program, env)
    print("  unpacked win64 vexillor.exe: main window, no damaged-program question")

    # One byte changed in the DOS stub's text (outside the checksum field): the
    # program still loads, and must notice.
    damaged_dir = os.path.join(tmp, "damaged copy")
    shutil.copytree(app, damaged_dir)
    damaged = os.path.join(damaged_dir, "Vexillor", "vexillor.exe")
    with open(damaged, "rb") as f:
        data = bytearray(f.read())
    stub = data.find(b"This program cannot be run in DOS mode")
    check(0 < stub < 0x80, "no DOS stub text to change")
    offset = stub + 5
    check(not pe_facts(bytes(data))["field"] <= offset < pe_facts(bytes(data))["field"] + 4,
          "the changed byte would be the checksum field")
    data[offset] ^= 0x20
    with open(damaged, "wb") as f:
        f.write(data)
    facts = pe_facts(bytes(data))
    check(facts["stored"] != facts["computed"], "the changed byte left the checksum equal")
    program = start_program(damaged, env)
    try:
        check(wait_for(MAIN_TITLE, 60), "the damaged vexillor.exe showed no main window within 60 s")
        check(wait_for("^Confirm$", 15), "the damaged vexillor.exe did not ask the damaged-program question")
    finally:
        stop_wine(program, env)
    print("  damaged copy: the damaged-program question comes")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--wine":
        wine_part(sys.argv[2], sys.argv[3])
        return
    started = time.monotonic()
    ver = version()
    run_release("--arch", "win64")
    run_release()  # last: the help files it packs are compared with resources/help right after
    with tempfile.TemporaryDirectory(prefix="vexillor-release-") as tmp:
        check_win32_zip(ver)
        check_cli_zip(ver)
        check_web_zip(ver)
        # The same sources give the same packages, byte for byte.
        packed = {}
        for name in (f"vexillor-{ver}-win32.zip", f"vexillor-cli-{ver}-win32.zip",
                     f"vexillor-cli-{ver}-linux-x86_64.tar.gz", f"vexillor-web-{ver}.zip",
                     f"vexillor-cli_{ver}-1_amd64.deb"):
            with open(os.path.join(ROOT, "dist", name), "rb") as f:
                packed[name] = f.read()
        run_release()
        for name, data in packed.items():
            with open(os.path.join(ROOT, "dist", name), "rb") as f:
                check(f.read() == data, f"a second ./release wrote a different {name}")
        win64 = os.path.join(ROOT, "dist", f"vexillor-{ver}-win64.zip")
        with zipfile.ZipFile(win64) as z:
            check(z.namelist() == ["Vexillor/vexillor.exe", "Vexillor/uninstall.exe", "Vexillor/help.htm",
                                   "readme.txt"], f"{win64} holds {z.namelist()}")
            for program in ("vexillor.exe", "uninstall.exe"):
                check_program(f"win64 {program}", z.read("Vexillor/" + program), 0x8664,
                              "x86_64-w64-mingw32-objdump")
        os.makedirs(os.path.join(tmp, "cli"))
        check_tarball(ver, os.path.join(tmp, "cli"))
        check_deb(ver, tmp)
        check_cmake_install(tmp)
        os.makedirs(os.path.join(tmp, "wine"))
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                            sys.executable, os.path.abspath(__file__), "--wine", win64, os.path.join(tmp, "wine")])
        check(r.returncode == 0, "the Wine checks of the win64 zip failed")
    print(f"release_test: all checks passed in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
