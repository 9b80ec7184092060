"""Makes docs/report.png: the example's report in headless Chromium, the path from one node
lit. Run from the source tree with QUARN_RUN naming the built quarn-run:

    QUARN_RUN=build/release/bin/quarn-run /usr/bin/python3 tests/browser/screenshot.py
"""

import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(__file__))
from conftest import CHROMEDRIVER, CHROMIUM, example, quarn_run  # noqa: E402

OUTPUT = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "report.png")


def main():
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "pipeline.html")
        quarn_run("Vessom", example("pipeline.graphml"), "-o", report)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--window-size=1280,1100", "--hide-scrollbars"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        try:
            driver.get("file://" + report)
            driver.find_element(By.XPATH, "//*[@id='drawing']//*[name()='text' and "
                                          "text()='compile-ui']").click()
            driver.find_element(By.CSS_SELECTOR, "#table-head th[data-column='1']").click()
            driver.save_screenshot(os.path.abspath(OUTPUT))
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
