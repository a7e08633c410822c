"""Builds the pages the browser tests open, one folder per case of
web_cases.py. The programs are compiled and linked once, with
scripts/web-build.sh and no files inside (an empty QUILTWORK_WEB_DATA);
each case then packages only its files (Emscripten's file_packager
--embed) and makes each page of its program's script and that package
(web/make_page.cmake), as the build does with the files inside.

Usage: build_pages.py PAGES_DIR
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys

import web_cases

FILE_PACKAGER = "/usr/share/emscripten/tools/file_packager.py"
WEB = os.path.join(web_cases.SOURCE_DIR, "web")


def build_scripts(tree):
    """Compiles and links both programs' scripts into tree; None or the
    failure's output."""
    env = dict(os.environ, QUILTWORK_WEB_BUILD_DIR=tree)
    result = subprocess.run(
        [os.path.join(web_cases.SOURCE_DIR, "scripts", "web-build.sh"), "-DQUILTWORK_WEB_DATA="],
        cwd=web_cases.SOURCE_DIR, env=env, capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        return "web-build.sh failed (%d)\n%s%s" % (result.returncode, result.stdout,
                                                   result.stderr)
    return None


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d)\n%s%s" % (command[0], result.returncode,
                                                     result.stdout, result.stderr))


def make_page(tree, data, pages, program):
    """pages/program.html: the program's script with the files of data that
    its page carries (those that are there: a case leaves one out on
    purpose)."""
    with open(os.path.join(tree, program.name + ".files")) as f:
        names = [n for n in f.read().split() if os.path.exists(os.path.join(data, n))]
    package = os.path.join(pages, program.name + ".data.js")
    # The package's own .data file is not written with --embed, but named.
    run([sys.executable, FILE_PACKAGER, os.path.join(pages, program.name + ".data"), "--embed"]
        + ["%s@/%s" % (os.path.join(data, n), n) for n in names]
        + ["--js-output=" + package])
    run(["cmake", "-DTEMPLATE=" + os.path.join(WEB, "page.html"),
         "-DSCRIPT=" + os.path.join(tree, "bin", program.name + ".js"),
         "-DWASM=" + os.path.join(tree, program.name + ".wasm.b64"), "-DDATA=" + package,
         "-DTITLE=" + program.title,
         "-DEDITOR=" + ("ON" if program.reads_block_file else "OFF"),
         "-DPAGE=" + os.path.join(pages, program.name + ".html"),
         "-P", os.path.join(WEB, "make_page.cmake")])


def make_case(pages_dir, tree, case, fill):
    data = web_cases.data_dir(pages_dir, case)
    pages = web_cases.page_dir(pages_dir, case)
    for folder in (data, pages):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    fill(data)
    for program in web_cases.programs_of(case):
        make_page(tree, data, pages, program)


def main():
    pages_dir = os.path.abspath(sys.argv[1])
    os.makedirs(pages_dir, exist_ok=True)
    # The desktop runs that test_web.py keeps for every renderer's tests
    # are made again for this build's programs.
    shutil.rmtree(os.path.join(pages_dir, "desktop"), ignore_errors=True)
    tree = os.path.join(pages_dir, "build")
    failure = build_scripts(tree)
    if failure:
        sys.exit(failure)
    print("scripts: built")
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = {case: pool.submit(make_case, pages_dir, tree, case, fill)
                for case, _, fill in web_cases.CASES}
        for case, job in jobs.items():
            try:
                job.result()
                print("%s: made" % case)
            except (RuntimeError, subprocess.TimeoutExpired) as failure:
                failed = True
                print("%s: %s" % (case, failure))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
