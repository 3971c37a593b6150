"""What the benchmark scripts share: running a command, building the programs
optimised without sanitizers, and the CRC the LZH headers carry (from
tools/award_image.py, which also makes the BIOS images)."""
import os
import shutil
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tools"))
from award_image import crc16  # noqa: E402,F401  (the CRC the LZH headers carry)


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def build(build_dir, *targets):
    """Configures build_dir (clang++, or $CXX, on its first configure) and builds the targets."""
    configure = ["cmake", "-S", REPO, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DVEXILLOR_SANITIZE=OFF", "-DVEXILLOR_BENCH=ON", "-DVEXILLOR_FUZZ=OFF"]
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        configure.append("-DCMAKE_CXX_COMPILER=" + os.environ.get("CXX", "clang++"))
    run(configure)
    run(["cmake", "--build", build_dir, "--target", *targets])


def cli_path(build_dir):
    return os.path.join(build_dir, "cli", "vexillor-cli")


def lh5_tool_path(build_dir):
    return os.path.join(build_dir, "bench", "lh5_tool")


def require(program, package, who):
    """PROGRAM, installed from Debian's PACKAGE with apt-get when missing (as
    root, or through sudo); WHO names the script in what it says."""
    if shutil.which(program):
        return
    print(f"{who}: {program} is missing, installing {package}", file=sys.stderr)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends", package], check=False, env=env)
    if not shutil.which(program):
        sys.exit(f"{who}: {program} is needed: apt-get install {package}")
