import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_PYTHON = pathlib.Path(os.environ.get("KREL_BUILD_PYTHON", ROOT / "build" / "python"))
if str(BUILD_PYTHON) not in sys.path:
    sys.path.insert(0, str(BUILD_PYTHON))
FIXTURES = ROOT.parent / "shared" / "fixtures"
