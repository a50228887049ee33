"""Memory held while reading a document: each check runs in a child process
of its own, with its own limits, and reads the peak resident size (VmHWM)."""
import json
import os
import subprocess
import sys

import pytest

from conftest import BUILD_PYTHON, ROOT

FIXTURES = ROOT / "tests" / "fixtures"
sys.path.insert(0, str(FIXTURES))
from padded_pdf import write_padded_pdf  # noqa: E402
from peak_memory import reset_peak  # noqa: E402

MIB = 1 << 20

# Run in the child: `warm_up` and the helpers of peak_memory are ready for
# the check's own code, which prints its findings with `report`.
PRELUDE = r"""
import json, resource, sys
sys.path.insert(0, sys.argv.pop(1))
import _krel_documents as D
from peak_memory import peak_growth, reset_peak, status

def warm_up(small_pdf):
    # Code pages, the worker's first thread and its allocator arena exist
    # before anything is measured.
    D.pdf_page_count(path=small_pdf)
    D.pdf_page_count(data=open(small_pdf, "rb").read())

def report(**values):
    print(json.dumps(values))
"""


def run_child(code, *args):
    env = dict(os.environ, PYTHONPATH=str(BUILD_PYTHON))
    out = subprocess.run([sys.executable, "-c", PRELUDE + code, str(FIXTURES), *map(str, args)], capture_output=True,
                         text=True, env=env, timeout=300)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout.strip().splitlines()[-1])


def _peak_can_be_reset():
    try:
        reset_peak()
        return True
    except OSError:
        return False


def _sanitizer_runtime_loaded():
    # Shadow memory, redzones and quarantine change every figure below.
    with open("/proc/self/maps") as f:
        return any("libasan" in line or "libtsan" in line for line in f)


pytestmark = [
    pytest.mark.skipif(not sys.platform.startswith("linux") or not _peak_can_be_reset(),
                       reason="needs /proc/self/clear_refs to reset the peak resident size"),
    pytest.mark.skipif(sys.platform.startswith("linux") and _sanitizer_runtime_loaded(),
                       reason="resident sizes under a sanitizer runtime are not the library's"),
]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("memory")
    small = d / "small.pdf"
    write_padded_pdf(small, 4096)
    csv = d / "big.csv"
    with open(csv, "wb") as f:
        f.write(b"a,b,c\n")
        f.write(b"1,2,3\n" * ((40 * MIB) // 6))
    pdf40 = d / "forty.pdf"
    write_padded_pdf(pdf40, 40 * MIB)
    pdf300 = d / "big.pdf"
    write_padded_pdf(pdf300, 300 * MIB)
    made = {"small": small, "csv": csv, "pdf40": pdf40, "pdf300": pdf300}
    yield made
    # pytest keeps the temporary folders of recent runs: not 340 MiB of them.
    for path in made.values():
        path.unlink()


def test_refused_csv_holds_no_more_than_its_ceiling(files):
    r = run_child(r"""
small, csv = sys.argv[1], sys.argv[2]
warm_up(small)
base = reset_peak()
try:
    D.to_markdown(path=csv)
    message = None
except ValueError as e:
    message = str(e)
report(growth=peak_growth(base), message=message)
""", files["small"], files["csv"])
    assert r["message"] == ("the document exceeds the 32.0 MiB default read ceiling: pass an explicit max_bytes to "
                            "raise it")
    # The 32 MiB ceiling plus one byte, and nothing like a doubled buffer.
    assert r["growth"] < 34 * MIB, r["growth"] / MIB


def test_data_and_path_reads_hold_one_copy(files):
    r = run_child(r"""
small, pdf = sys.argv[1], sys.argv[2]
warm_up(small)
data = open(pdf, "rb").read()
found = {}
for name, call in (("data", lambda: D.pdf_page_count(data=data)), ("path", lambda: D.pdf_page_count(path=pdf))):
    base = reset_peak()
    count = call()
    found[name] = [count, peak_growth(base)]
report(size=len(data), **found)
""", files["small"], files["pdf40"])
    for name in ("data", "path"):
        count, growth = r[name]
        assert count == 1
        assert growth < r["size"] + 4 * MIB, (name, growth / MIB)


def test_large_pdf_reads_under_an_address_space_limit(files):
    r = run_child(r"""
small, pdf = sys.argv[1], sys.argv[2]
warm_up(small)
headroom = 700 << 20
limit = status("VmSize") + headroom
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    outcome = ["count", D.pdf_page_count(path=pdf)]
except Exception as e:
    outcome = [type(e).__name__, str(e)]
report(outcome=outcome)
""", files["small"], files["pdf300"])
    kind, value = r["outcome"]
    # Above all, no refusal for lack of memory; the padded PDF is valid, so
    # the count itself comes back.
    assert kind != "MemoryError", value
    assert "too large to buffer" not in str(value)
    assert r["outcome"] == ["count", 1]
