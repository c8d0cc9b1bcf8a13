#!/usr/bin/env python3
"""Wall time of clusrun against scikit-learn's KMeans on the same generated data, in one sitting.

    bench/sklearn_compare.py [--build build] [--threads 8] [JOB ...]

JOB is "top" (32,000 respondents, 300 variables, k 2 to 10) or "k6" (k 2 to 6); both by
default ("small", 4,000 respondents and 40 variables, checks the script in seconds). clusrun runs
the batch (10 replications, combined start) on every processor this script may use; KMeans runs
every k of the range with n_init=10, algorithm="lloyd" and its other defaults, on --threads
threads, on the same values as 32-bit floats. Prints both times and the ratio clusrun / KMeans
for each job. Needs scikit-learn (Debian: python3-sklearn) and says so when it is missing.
"""

import argparse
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


def time_clusrun(build: str, folder: str) -> float:
    start = time.perf_counter()
    result = subprocess.run([os.path.join(build, "bin", "clusrun")], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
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


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder whose bin/ holds clusrun and make_bench_batch")
    parser.add_argument("--threads", type=int, default=8, help="threads of KMeans (default 8)")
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

    print("machine: %d processors, clusrun may use %d; scikit-learn %s on %d threads"
          % (os.cpu_count(), len(os.sched_getaffinity(0)), sklearn.__version__, arguments.threads))
    print("before: " + load())
    for job in arguments.jobs:
        respondents, variables, max_clusters = JOBS[job]
        folder = tempfile.mkdtemp(prefix="korvan-compare-")
        try:
            values_file = os.path.join(folder, "values.f32")
            subprocess.run([os.path.join(build, "bin", "make_bench_batch"), folder, str(respondents), str(variables),
                            str(max_clusters), values_file], check=True)
            clusrun_seconds = time_clusrun(build, folder)
            kmeans_seconds = time_kmeans(values_file, respondents, variables, max_clusters, arguments.threads)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print("job %s (%d respondents, %d variables, k 2 to %d): clusrun %.2f s, KMeans %.2f s, "
              "clusrun / KMeans = %.3f" % (job, respondents, variables, max_clusters, clusrun_seconds, kmeans_seconds,
                                           clusrun_seconds / kmeans_seconds))
    print("after: " + load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
