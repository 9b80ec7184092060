#!/usr/bin/python3
"""Opening and sorting a big HTML report in headless Chromium: the page must stay usable at a
million rows, since its table holds every node (paged, from the JSON embedded once).

Writes a random DAG of --nodes nodes (each with --degree edges to later nodes) as CSV, runs
quarn-run -o report.html on it, opens the report from disk and prints the times of: writing
the report, the page's load (until its table is drawn), sorting by value (both ways), a
filter by name and a click that lights a node's path. Each browser step is the median of
--repeat runs, measured in the page (performance.now()), so the driver's round trips stay out.

    /usr/bin/python3 bench/report_open.py --quarn-run build/release/bin/quarn-run
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def write_graph(path, nodes, degree, seed):
    rng = random.Random(seed)
    with open(path, "w") as out:
        out.write("source,target,dist\n")
        for i in range(nodes - 1):
            for _ in range(degree):
                j = rng.randrange(i + 1, min(nodes, i + 1000))
                out.write(f"task{i},task{j},{rng.randint(1, 100)}\n")


def in_page(driver, code):
    """Milliseconds that code (run in the page) takes."""
    return driver.execute_script(
        "const t = performance.now();" + code + "; return performance.now() - t;")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quarn-run", default="build/release/bin/quarn-run")
    parser.add_argument("--nodes", type=int, default=1_000_000)
    parser.add_argument("--degree", type=int, default=2)
    parser.add_argument("--repeat", type=int, default=3)
    arguments = parser.parse_args()
    chromium, driver_path = shutil.which("chromium"), shutil.which("chromedriver")
    if chromium is None or driver_path is None:
        sys.exit("report_open.py: needs chromium and chromedriver (tools/install-deps)")
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    with tempfile.TemporaryDirectory() as folder:
        graph = os.path.join(folder, "graph.csv")
        report = os.path.join(folder, "report.html")
        write_graph(graph, arguments.nodes, arguments.degree, seed=1)
        start = time.perf_counter()
        subprocess.run([arguments.quarn_run, "--quiet", "Vessom", graph, "-o", report], check=True)
        written = time.perf_counter() - start
        size = os.path.getsize(report)
        print(f"{arguments.nodes} nodes, {arguments.nodes * arguments.degree} edges: "
              f"report of {size / 1e6:.1f} MB written in {written:.2f} s")

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for option in ("--headless=new", "--no-sandbox", "--disable-gpu",
                       "--disable-dev-shm-usage", "--window-size=1400,1000"):
            options.add_argument(option)
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
        driver.set_script_timeout(600)
        driver.set_page_load_timeout(600)
        try:
            loads, steps = [], {}
            for _ in range(arguments.repeat):
                driver.get("file://" + report)
                # From the navigation's start to the end of the page's own script.
                loads.append(driver.execute_script(
                    "return performance.now()"
                    " - performance.getEntriesByType('navigation')[0].startTime"))
                rows = driver.execute_script("return window.quarnReport.data.names.length")
                assert rows == arguments.nodes, rows
                for name, code in (
                        ("sort by value, largest first", "window.quarnReport.sortBy(1)"),
                        ("sort by value, smallest first", "window.quarnReport.sortBy(1)"),
                        ("sort by name", "window.quarnReport.sortBy(0)"),
                        ("filter by name", "window.quarnReport.filter('task99')"),
                        ("click: light a path", "window.quarnReport.choose(0, true)")):
                    steps.setdefault(name, []).append(in_page(driver, code))
            print(f"open (load, parse the data, first page): {statistics.median(loads):8.0f} ms")
            for name, times in steps.items():
                print(f"{name + ':':40} {statistics.median(times):8.0f} ms")
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
