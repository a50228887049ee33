import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_PYTHON = pathlib.Path(os.environ.get("KREL_BUILD_PYTHON", ROOT / "build" / "python"))
if str(BUILD_PYTHON) not in sys.path:
    sys.path.insert(0, str(BUILD_PYTHON))
FIXTURES = ROOT.parent / "shared" / "fixtures"


def child_report(script, *args, timeout=600):
    """Runs `script` in a fresh interpreter with this build's modules and
    returns the JSON object printed on its last line."""
    import json
    import subprocess
    env = dict(os.environ, PYTHONPATH=str(BUILD_PYTHON))
    out = subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True, text=True, env=env,
                         timeout=timeout)
    assert out.returncode == 0, out.stderr[-4000:]
    return json.loads(out.stdout.strip().splitlines()[-1])
