"""The HTML report in a real browser: headless Chromium opens reports that quarn-run writes
from disk and works them as a person would."""

import csv
import io

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from conftest import example, quarn_run

PIPELINE = example("pipeline.graphml")


@pytest.fixture(scope="module")
def pipeline_report(tmp_path_factory):
    path = tmp_path_factory.mktemp("report") / "pipeline.html"
    quarn_run("Vessom", PIPELINE, "-o", str(path))
    return path


@pytest.fixture(scope="module")
def schedule_report(tmp_path_factory):
    path = tmp_path_factory.mktemp("report") / "plan.html"
    quarn_run("Vessom", PIPELINE, "--node-weight", "duration", "--no-dist", "--schedule",
              "-o", str(path))
    return path


def printed_path(*arguments):
    """The node names of the path quarn-run --path prints."""
    line = quarn_run("Vessom", PIPELINE, *arguments).stdout.splitlines()[0]
    assert line.startswith("path: ")
    return line[len("path: "):].split(" -> ")


def lit_names(page):
    return page.script("""
        const data = window.quarnReport.data;
        return [...document.querySelectorAll('#drawing g.node.lit')]
            .flatMap((g) => g.dataset.members.split(' ').map((m) => data.names[Number(m)]));""")


def click_node(page, name):
    g = page.script("""
        const data = window.quarnReport.data;
        return [...document.querySelectorAll('#drawing g.node')]
            .find((g) => g.dataset.members.split(' ')
                .some((m) => data.names[Number(m)] === arguments[0]));""", name)
    assert g is not None, name
    g.find_element(By.CSS_SELECTOR, "text").click()


def table_column(page, column=0):
    return [row.find_elements(By.TAG_NAME, "td")[column].text
            for row in page.driver.find_elements(By.CSS_SELECTOR, "#table-body tr")]


def test_opens_with_no_console_error_and_no_request(open_report, pipeline_report,
                                                    schedule_report):
    for report in (pipeline_report, schedule_report):
        page = open_report(report)
        assert page.script("return document.querySelector('#drawing svg g.node') !== null")
        # The pan and zoom library took over the drawing.
        assert page.script("return document.querySelector('.svg-pan-zoom_viewport') !== null")
        click_node(page, "link")
        assert [entry for entry in page.console() if entry["level"] == "SEVERE"] == []
        assert page.requests() == []


def test_summary_names_the_critical_path(open_report, pipeline_report):
    page = open_report(pipeline_report)
    assert page.driver.find_element(By.ID, "critical-names").text == " -> ".join(printed_path("--path"))
    summary = page.driver.find_element(By.ID, "summary").text
    for fact in ("Nodes\n16", "Edges\n", "Weight\ndist", "Total\n77"):
        assert fact in summary
    # The drawing's tooltips name the nodes and the ends of the edges.
    titles = page.script("""return [...document.querySelectorAll('#drawing g > title')]
        .map((t) => t.textContent)""")
    assert "link: 50" in titles and "compile-core -> link" in titles


@pytest.mark.parametrize("node", ["checkout", "lint", "compile-ui", "docs", "deploy-production"])
def test_clicking_a_node_lights_the_path_that_path_prints(open_report, pipeline_report, node):
    page = open_report(pipeline_report)
    click_node(page, node)
    expected = printed_path("--path=" + node)
    assert sorted(lit_names(page)) == sorted(expected)
    assert page.driver.find_element(By.ID, "details-path").text == " -> ".join(expected)
    assert page.script("return document.querySelectorAll('#drawing g.edge.lit').length") == \
        len(expected) - 1
    assert page.driver.find_element(By.ID, "details-name").text == node


@pytest.mark.parametrize("options, node", [
    (["--reverse"], "link"),
    (["--reverse"], "deploy-production"),
    (["--node-weight", "duration"], "generate-code"),
    (["--node-weight", "duration", "--no-dist"], "checkout"),
])
def test_other_models_light_the_path_that_path_prints(open_report, tmp_path, options, node):
    path = tmp_path / "model.html"
    quarn_run("Vessom", PIPELINE, *options, "-o", str(path))
    page = open_report(path)
    click_node(page, node)
    expected = printed_path(*options, "--path=" + node)
    assert sorted(lit_names(page)) == sorted(expected)
    assert page.driver.find_element(By.ID, "details-path").text == " -> ".join(expected)


def expected_rows(descending):
    rows = list(csv.DictReader(io.StringIO(quarn_run("Vessom", PIPELINE).stdout)))
    order = sorted(range(len(rows)),
                   key=lambda i: ((-1 if descending else 1) * float(rows[i]["value"]), i))
    return [rows[i]["node"] for i in order]


def test_sorting_and_filtering_give_the_right_first_rows(open_report, pipeline_report):
    page = open_report(pipeline_report)
    value = page.driver.find_element(By.CSS_SELECTOR, "#table-head th[data-column='1']")
    value.click()
    assert value.get_attribute("aria-sort") == "descending"
    assert table_column(page) == expected_rows(descending=True)
    value.click()
    assert table_column(page) == expected_rows(descending=False)
    page.driver.find_element(By.ID, "filter").send_keys("DEPLOY")
    page.driver.find_element(By.ID, "table-count").text  # settles the filter's timer
    assert table_column(page) == [n for n in expected_rows(False) if "deploy" in n]
    assert page.driver.find_element(By.ID, "table-count").text == "2 of 16 nodes"


def test_search_finds_a_node_by_name(open_report, pipeline_report):
    page = open_report(pipeline_report)
    for typed, found in (("compile-ui", "compile-ui"), ("SMOKE", "smoke-tests")):
        search = page.driver.find_element(By.ID, "search")
        search.clear()
        search.send_keys(typed + "\n")
        assert page.driver.find_element(By.ID, "details-name").text == found
        assert found in lit_names(page)
    search.clear()
    search.send_keys("no-such-node\n")
    assert page.driver.find_element(By.ID, "search-note").text == 'no node named "no-such-node"'


def test_a_schedule_shows_times_and_the_gantt_chart(open_report, schedule_report):
    rows = {row["node"]: row for row in csv.DictReader(io.StringIO(quarn_run(
        "Vessom", PIPELINE, "--node-weight", "duration", "--no-dist", "--schedule").stdout))}
    page = open_report(schedule_report)
    summary = page.driver.find_element(By.ID, "summary").text
    assert "Weight\nnone" in summary and "Node weight\nduration" in summary
    assert "Total duration\n" + rows["deploy-production"]["earliest_finish"] in summary
    click_node(page, "docs")
    details = page.driver.find_element(By.ID, "details-values").text.split("\n")
    facts = dict(zip(details[::2], details[1::2]))
    assert float(facts["Start"]) == float(rows["docs"]["earliest_start"])
    assert float(facts["Finish"]) == float(rows["docs"]["earliest_finish"])
    assert float(facts["Slack"]) == float(rows["docs"]["slack"])
    bar = page.script("""
        return [...document.querySelectorAll('#gantt svg g > title')]
            .find((t) => t.textContent.startsWith('docs: ')).parentNode.querySelector('rect');""")
    page.script("arguments[0].scrollIntoView({block: 'center'})", bar)
    ActionChains(page.driver).move_to_element(bar).perform()
    tip = page.driver.find_element(By.ID, "gantt-tip")
    assert tip.is_displayed()
    assert tip.text.startswith("docs: start ")


def test_above_the_drawing_limit_the_drawing_is_partial_and_the_table_whole(open_report,
                                                                            tmp_path):
    path = tmp_path / "partial.html"
    quarn_run("Vessom", PIPELINE, "--svg-max-nodes", "5", "-o", str(path))
    page = open_report(path)
    assert page.script("return document.querySelectorAll('#drawing g.node').length") == 5
    assert "5 of the 16 nodes" in page.driver.find_element(By.ID, "partial-note").text
    assert page.driver.find_element(By.ID, "table-count").text == "16 nodes"
    search = page.driver.find_element(By.ID, "search")
    search.send_keys("docs\n")  # not drawn: still found, with its path
    assert page.driver.find_element(By.ID, "details-name").text == "docs"
    assert "not in the drawing" in page.driver.find_element(By.ID, "search-note").text


def test_a_name_cannot_end_the_data_script(open_report, tmp_path):
    graph = tmp_path / "names.csv"
    hostile = "</script><script>window.hijacked = 1</script><!--"
    graph.write_text(f'source,target,dist\n"{hostile}",b,2\nb,c,3\n')
    path = tmp_path / "names.html"
    quarn_run("Vessom", str(graph), "-o", str(path))
    page = open_report(path)
    assert page.script("return window.hijacked === undefined")
    assert page.script("return window.quarnReport.data.names[0]") == hostile
    assert table_column(page)[0] == hostile
    assert [entry for entry in page.console() if entry["level"] == "SEVERE"] == []


@pytest.mark.parametrize("node", ["x", "a", "b", "c"])
def test_a_condensed_group_is_one_step_as_path_prints_it(open_report, tmp_path, node):
    graph = tmp_path / "cycles.csv"
    graph.write_text("source,target,dist\nx,a,5\na,b,1\nb,a,2\nb,c,3\na,c,1\nc,d,1\n")
    path = tmp_path / "cycles.html"
    quarn_run("Vessom", str(graph), "--condense", "-o", str(path))
    printed = quarn_run("Vessom", str(graph), "--condense", "--path=" + node).stdout
    line = printed.splitlines()[0][len("path: "):]
    page = open_report(path)
    click_node(page, node)
    assert page.driver.find_element(By.ID, "details-path").text == line
    members = line.replace("{", "").replace("}", "").replace(",", " ->").split(" -> ")
    assert sorted(lit_names(page)) == sorted(members)
    if node == "x":
        assert page.driver.find_element(By.ID, "critical-names").text == line
