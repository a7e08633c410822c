"""Builds the pages the browser tests open, one build tree per case of
web_cases.py, with scripts/web-build.sh and QUILTWORK_WEB_DATA.

Usage: build_pages.py PAGES_DIR
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys

import web_cases


def build(pages_dir, case, fill):
    data = web_cases.data_dir(pages_dir, case)
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    fill(data)
    env = dict(os.environ, QUILTWORK_WEB_BUILD_DIR=web_cases.page_dir(pages_dir, case),
               QUILTWORK_JOBS="2")
    result = subprocess.run(
        [os.path.join(web_cases.SOURCE_DIR, "scripts", "web-build.sh"),
         "-DQUILTWORK_WEB_DATA=" + data],
        cwd=web_cases.SOURCE_DIR, env=env, capture_output=True, text=True, timeout=600)
    return case, result


def main():
    pages_dir = os.path.abspath(sys.argv[1])
    os.makedirs(pages_dir, exist_ok=True)
    # web-build.sh installs what is missing first: once here, so that the
    # parallel builds never queue for the package manager's lock.
    subprocess.run([os.path.join(web_cases.SOURCE_DIR, "scripts", "install-deps.sh")],
                   check=True, timeout=1800)
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(build, pages_dir, case, fill) for case, _, fill in web_cases.CASES]
        for job in jobs:
            case, result = job.result()
            if result.returncode != 0:
                failed = True
                print("%s: web-build.sh failed (%d)\n%s%s"
                      % (case, result.returncode, result.stdout, result.stderr))
            else:
                print("%s: built" % case)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
