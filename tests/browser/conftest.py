"""Fixtures of the browser tests: reports that quarn-run writes, and a headless Chromium
that opens them from disk and keeps its console messages and network requests."""

import json
import os
import shutil
import subprocess

import pytest

QUARN_RUN = os.environ.get("QUARN_RUN", "quarn-run")
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver")


def quarn_run(*arguments, **kwargs):
    """Runs quarn-run; its finished process (check=True: a failure fails the test)."""
    return subprocess.run([QUARN_RUN, *arguments], capture_output=True, text=True, check=True,
                          **kwargs)


def example(name):
    return os.path.abspath(os.path.join(EXAMPLES, name))


@pytest.fixture(scope="session")
def browser():
    if CHROMIUM is None or CHROMEDRIVER is None:
        pytest.skip("chromium and chromedriver are not installed (tools/install-deps installs "
                    "Debian's chromium and chromium-driver)")
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1400,1000",
                     # Nothing of the browser's own that would show as a request of the page.
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_script_timeout(120)
    driver.set_page_load_timeout(300)
    yield driver
    driver.quit()


class Page:
    """A report opened in the browser, and what it asked of the network and said."""

    def __init__(self, driver, path):
        self.driver = driver
        self.url = "file://" + os.path.abspath(path)
        driver.get_log("browser")
        driver.get_log("performance")
        driver.get(self.url)
        driver.execute_script("return document.readyState")

    def console(self):
        return self.driver.get_log("browser")

    def requests(self):
        """The URLs the page asked for, but itself."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if url != self.url and not url.startswith("data:"):
                    urls.append(url)
        return urls

    def script(self, code, *arguments):
        return self.driver.execute_script(code, *arguments)


@pytest.fixture
def open_report(browser):
    return lambda path: Page(browser, path)
