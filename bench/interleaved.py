"""Timing ours beside a peer on a loaded machine: the two run in turns in the
same process, so both see the same load; the figures are the best of each,
and the spread of the per-turn ratios shows the noise."""
import time


def interleaved(ours, peer, repeat=5, number=1):
    """Returns (best ours, best peer, lowest and highest per-turn ratio of
    peer time to our time), times in seconds per call."""
    ours_times, peer_times = [], []
    for _ in range(repeat):
        for fn, times in ((ours, ours_times), (peer, peer_times)):
            start = time.perf_counter()
            for _ in range(number):
                fn()
            times.append((time.perf_counter() - start) / number)
    ratios = [p / o for o, p in zip(ours_times, peer_times)]
    return min(ours_times), min(peer_times), min(ratios), max(ratios)


def best_of(rounds, run):
    """The shortest of `rounds` timed calls of `run`, in seconds."""
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best
