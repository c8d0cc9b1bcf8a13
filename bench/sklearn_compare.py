#!/usr/bin/env python3
"""Wall time of clusrun against scikit-learn's KMeans and Faiss on the same generated data, in one sitting.

    bench/sklearn_compare.py [--build build] [--threads 8] [--one] [JOB ...]

JOB is "top" (32,000 respondents, 300 variables, k 2 to 10) or "k6" (k 2 to 6); both by
default ("small", 4,000 respondents and 40 variables, checks the script in seconds). clusrun runs
the batch (10 replications, combined start) on every processor this script may use; KMeans runs
every k of the range with n_init=10, algorithm="lloyd" and its other defaults, on --threads
threads, on the same values as 32-bit floats. Prints both times and the ratio clusrun / KMeans
for each job. Needs scikit-learn (Debian: python3-sklearn) and says so when it is missing; it
names the BLAS library and threading layer KMeans runs on (threadpoolctl), so install Debian's
libopenblas0-pthread for an optimised BLAS rather than the reference one. Where Faiss is
installed (Debian: python3-faiss) it runs too, with the same passes as clusrun: for every
replication of every k, as many iterations as that replication's passes (from clusrun's
solutions.01.json), on every point (no subsampling). --one adds a round on one processor for
each: clusrun under taskset, KMeans and Faiss on one thread. These packages are for the
benchmark only; nothing of the project's build or tests needs them.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

JOBS = {
    "top": (32000, 300, 10),
    "k6": (32000, 300, 6),
    "small": (4000, 40, 10),
}


def load() -> str:
    return "load average %.2f, %.2f, %.2f" % os.getloadavg()


def time_clusrun(build: str, folder: str, processors=None) -> float:
    start = time.perf_counter()
    result = subprocess.run([os.path.join(build, "bin", "clusrun")], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False,
                            preexec_fn=(lambda: os.sched_setaffinity(0, processors)) if processors else None)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("clusrun ended with status %d: %s" % (result.returncode, result.stderr.decode(errors="replace")))
    return elapsed


def time_kmeans(values_file: str, respondents: int, variables: int, max_clusters: int, threads: int) -> float:
    import numpy
    from sklearn.cluster import KMeans
    from threadpoolctl import threadpool_limits

    values = numpy.fromfile(values_file, dtype="<f4").reshape(respondents, variables)
    with threadpool_limits(limits=threads):
        start = time.perf_counter()
        for k in range(2, max_clusters + 1):
            KMeans(n_clusters=k, n_init=10, algorithm="lloyd", random_state=0).fit(values)
        return time.perf_counter() - start


def passes_of(folder: str) -> dict:
    """Each k's replications' passes, as clusrun's run record gives them."""
    with open(os.path.join(folder, "solutions.01.json"), encoding="utf-8") as record:
        run = json.load(record)
    passes = {}
    for section in run["solutions"]:
        # "iterations" counts the passes after the first, or is the limit when it was reached.
        limit = run["control"]["max_iterations"] if "control" in run else 100
        passes[section["clusters"]] = [r["iterations"] + 1 if r["iterations"] < limit else r["iterations"]
                                       for r in section["replications"]]
    return passes


def time_faiss(values_file: str, respondents: int, variables: int, passes: dict, threads: int):
    try:
        import faiss
        import numpy
    except ImportError:
        return None
    from threadpoolctl import threadpool_limits

    values = numpy.fromfile(values_file, dtype="<f4").reshape(respondents, variables)
    faiss.omp_set_num_threads(threads)
    # Faiss's distances go through the BLAS, whose own threads are limited too.
    with threadpool_limits(limits=threads):
        start = time.perf_counter()
        for k, counts in sorted(passes.items()):
            for replication, count in enumerate(counts):
                kmeans = faiss.Kmeans(variables, k, niter=count, nredo=1, seed=replication + 1, verbose=False,
                                      max_points_per_centroid=respondents)
                kmeans.train(values)
        return time.perf_counter() - start


def blas_in_use() -> str:
    from threadpoolctl import threadpool_info
    found = []
    for pool in threadpool_info():
        found.append("%s %s (%s, %s threads%s)" % (pool.get("internal_api"), pool.get("version") or "",
                                                   os.path.basename(pool.get("filepath", "")),
                                                   pool.get("num_threads"),
                                                   ", " + pool["threading_layer"] if pool.get("threading_layer") else ""))
    return "; ".join(found) or "none found"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder whose bin/ holds clusrun and make_bench_batch")
    parser.add_argument("--threads", type=int, default=8, help="threads of KMeans (default 8)")
    parser.add_argument("--one", action="store_true", help="also time each on one processor or thread")
    parser.add_argument("jobs", nargs="*", choices=sorted(JOBS), default=["top", "k6"])
    arguments = parser.parse_args()
    # Before numpy starts any thread pool.
    os.environ["OMP_NUM_THREADS"] = str(arguments.threads)
    try:
        import sklearn
        import threadpoolctl  # noqa: F401  (comes with scikit-learn)
    except ImportError:
        print("scikit-learn is not installed here (Debian package python3-sklearn): no comparison was made.")
        return 0
    build = os.path.realpath(arguments.build)
    for tool in ("clusrun", "make_bench_batch"):
        if not os.access(os.path.join(build, "bin", tool), os.X_OK):
            sys.exit("%s is missing from %s/bin; build first" % (tool, build))

    import numpy  # noqa: F401  (loads the BLAS library that threadpoolctl then names)
    model = "unknown processor"
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    print("machine: %s, %d processors, clusrun may use %d; scikit-learn %s on %d threads"
          % (model, os.cpu_count(), len(os.sched_getaffinity(0)), sklearn.__version__, arguments.threads))
    print("BLAS and OpenMP of KMeans: " + blas_in_use())
    try:
        import faiss
        print("Faiss %s" % faiss.__version__)
    except ImportError:
        print("Faiss is not installed here (Debian package python3-faiss): not timed.")
    print("before: " + load())
    # The round on one processor first: on a loaded machine it is the one whose figures mean most.
    rounds = [(1, {min(os.sched_getaffinity(0))})] if arguments.one else []
    rounds.append((arguments.threads, None))
    for job in arguments.jobs:
        respondents, variables, max_clusters = JOBS[job]
        folder = tempfile.mkdtemp(prefix="korvan-compare-")
        try:
            values_file = os.path.join(folder, "values.f32")
            subprocess.run([os.path.join(build, "bin", "make_bench_batch"), folder, str(respondents), str(variables),
                            str(max_clusters), values_file], check=True)
            for threads, processors in rounds:
                run_folder = os.path.join(folder, "run-%d" % threads)
                shutil.copytree(folder, run_folder, ignore=shutil.ignore_patterns("run-*", "values.f32"))
                where = "1 processor" if processors else "%d processors" % len(os.sched_getaffinity(0))
                load_clusrun = load()
                clusrun_seconds = time_clusrun(build, run_folder, processors)
                passes = passes_of(run_folder)
                load_kmeans = load()
                kmeans_seconds = time_kmeans(values_file, respondents, variables, max_clusters, threads)
                load_faiss = load()
                faiss_seconds = time_faiss(values_file, respondents, variables, passes, threads)
                print("job %s (%d respondents, %d variables, k 2 to %d), %d passes in all:" %
                      (job, respondents, variables, max_clusters, sum(sum(c) for c in passes.values())))
                print("  clusrun on %s %.2f s (%s)" % (where, clusrun_seconds, load_clusrun))
                print("  KMeans on %d threads %.2f s (%s); clusrun / KMeans = %.3f"
                      % (threads, kmeans_seconds, load_kmeans, clusrun_seconds / kmeans_seconds))
                if faiss_seconds is not None:
                    print("  Faiss on %d threads, the same passes, %.2f s (%s); clusrun / Faiss = %.3f"
                          % (threads, faiss_seconds, load_faiss, clusrun_seconds / faiss_seconds))
                sys.stdout.flush()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("after: " + load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
