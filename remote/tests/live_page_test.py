#!/usr/bin/python3
"""The live view's page in a real browser (headless Chromium).

kalvora-cli record --serve reads kalvora-devsim's calibrator; the page's
large values equal /api/live, follow a change of the calibrator's level
within 1 s, show NO DATA within 4 s of the simulator stopping, and
"connection lost, retrying" when the recorder stops, then come back by
themselves when it runs again. Screenshots at 360x740 and 1920x1080 go to
the output folder.

usage: live_page_test.py CLI DEVSIM OUTDIR
"""

import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import Select

CLI, DEVSIM, OUT = sys.argv[1:4]
failures = []
checks = [0]


def check(ok, what):
    checks[0] += 1
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_line(proc, prefix, seconds):
    """The first line of proc's output that starts with prefix, or None."""
    until = time.monotonic() + seconds
    buf = b""
    while time.monotonic() < until:
        r, _, _ = select.select([proc.stdout], [], [], 0.2)
        if not r:
            continue
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            return None
        buf += chunk
        for line in buf.decode(errors="replace").splitlines():
            if line.startswith(prefix):
                return line
    return None


def stop(proc):
    if proc and proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def start_sim(control):
    for _ in range(3):
        port = free_udp_port()
        sim = subprocess.Popen([DEVSIM, "--address", "127.0.0.1", "--port", str(port), "--scenario", "calibrator",
                                "--level-file", control], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if wait_line(sim, "kalvora-devsim: listening on", 10):
            return sim, port
        stop(sim)
    raise SystemExit("the simulator did not start")


def start_cli(sim_port, log, serve, token_file):
    cli = subprocess.Popen([CLI, "record", "--device", "127.0.0.1:%d" % sim_port, "-o", log, "--serve", serve,
                            "--token-file", token_file, "--profile", "who-2022", "--logger-name", "Stage left",
                            "--quiet"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    line = wait_line(cli, "Live view: ", 20)
    if not line:
        stop(cli)
        raise SystemExit("the recorder did not serve")
    return cli, line.split()[2]


TOKEN = []


def api_live(url):
    req = urllib.request.Request(url + "api/live", headers={"Authorization": "Bearer " + TOKEN[0]})
    with urllib.request.urlopen(req, timeout=5) as r:
        return json.load(r)


def wait_for(predicate, seconds, step=0.05):
    until = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= until:
            return value
        time.sleep(step)


def tiles(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#tiles .tile')).map(t => ["
        "t.dataset.key, t.querySelector('.value').textContent, t.querySelector('.value').className])")


def page_state(driver):
    return driver.execute_script(
        "return [document.body.dataset.state, document.getElementById('banner').hidden,"
        " document.getElementById('banner').textContent]")


def viewport(driver, width, height):
    """The page's own size, without a window's frame; a phone's at 360 px."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 720})
    time.sleep(0.8)


def main():
    work = tempfile.mkdtemp(prefix="kalvora-page-")
    os.makedirs(OUT, exist_ok=True)
    control = os.path.join(work, "control")
    with open(control, "w") as f:
        f.write("94.0\n")
    sim, sim_port = start_sim(control)
    token_file = os.path.join(work, "token")
    cli, url = start_cli(sim_port, os.path.join(work, "live.leq"), "127.0.0.1:0", token_file)
    with open(token_file) as f:
        TOKEN.append(f.readline().strip())
    port = url.rsplit(":", 1)[1].strip("/")

    options = Options()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--no-first-run", "--disable-extensions", "--hide-scrollbars",
              "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(a)
    options.binary_location = "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        viewport(driver, 1920, 1080)
        driver.get(url)
        check("token is needed" in driver.page_source, "without the token the page is refused")
        time.sleep(0.3)
        driver.get_log("browser")  # the refusal's 401 (and its missing icon) are not the page's errors
        # Once with the token: the server moves it into a cookie and out of the address bar.
        driver.get(url + "?token=" + TOKEN[0])
        check(wait_for(lambda: page_state(driver)[0] == "live", 10), "the page goes live")
        check(TOKEN[0] not in driver.current_url, "the token left the address bar: " + driver.current_url)

        # The large values: LAeq, LAFmax and LCpeak by default, as /api/live formats them.
        def same_as_api():
            live = api_live(url)
            shown = tiles(driver)
            items = {i["key"]: i for i in live["items"]}
            return all(items[k]["value"] == v and items[k]["ink"] in c.split() for k, v, c in shown) and shown
        shown = wait_for(same_as_api, 5, 0.2)
        check(bool(shown), "the large values equal /api/live: %s" % (shown or tiles(driver)))
        check([t[0] for t in tiles(driver)] == ["continuous_leq", "lmax", "lcpeak"], "the default choice")

        # The first value becomes LAF, and the choice outlives a reload.
        Select(driver.find_element("css selector", "#tiles .tile .pick")).select_by_value("level")
        driver.refresh()
        check(wait_for(lambda: page_state(driver)[0] == "live" and tiles(driver)[0][0] == "level", 10),
              "the chosen value is kept: %s" % tiles(driver)[0])

        # The calibrator turns to 104 dB: the page follows within 1 s. The meter's
        # own F time weighting takes some 0.55 s to settle within 0.05 dB: the page
        # must show a rise within 1 s of the change, and each value /api/live
        # reports within 1 s of it reporting it.
        time.sleep(1.5)
        before = tiles(driver)[0][1]
        with open(control + ".new", "w") as f:
            f.write("104.0\n")
        os.replace(control + ".new", control)
        changed = time.monotonic()
        rose = wait_for(lambda: float(tiles(driver)[0][1][:-3]) > 100.0, 3, 0.02)
        took = time.monotonic() - changed
        check(rose and took <= 1.0, "LAF rises over 100 dB %.2f s after the calibrator turned (was %s, then %s)"
              % (took, before, tiles(driver)[0][1]))
        settled = wait_for(lambda: api_live(url)["levels"]["level"] == 104.0, 3, 0.02)
        api_at = time.monotonic()
        shown = wait_for(lambda: tiles(driver)[0][1] == "104.0dBA", 3, 0.02)
        lag = time.monotonic() - api_at
        check(settled and shown and lag <= 1.0, "the page shows /api/live's 104.0 dBA %.2f s after it (%.2f s after the turn)"
              % (lag, time.monotonic() - changed))
        check(bool(wait_for(same_as_api, 5, 0.2)), "after the change the values equal /api/live: %s"
              % tiles(driver))
        # The profile's "May Play" once a record is evaluated: the SPL window's ink (red: no headroom at 104 dB).
        def may_play():
            live = api_live(url)
            item = next((i for i in live["items"] if i["key"] == "may_play"), None)
            shown = driver.execute_script(
                "const e = document.getElementById('mp-value'); return [e.textContent, e.className]")
            return item and item["ink"] != "grey" and shown[0] == item["value"] and item["ink"] in shown[1].split() \
                and (item, shown)
        mp = wait_for(may_play, 25, 0.2)
        check(bool(mp) and mp[0]["ink"] == "level_warning", "May Play as /api/live says: %s" % (mp,))
        time.sleep(1.0)
        driver.save_screenshot(os.path.join(OUT, "live-1920x1080.png"))
        viewport(driver, 360, 740)
        driver.save_screenshot(os.path.join(OUT, "live-360x740.png"))
        width = driver.execute_script("return document.documentElement.scrollWidth")
        check(width <= 360, "nothing wider than the phone's 360 px (%d)" % width)

        # The simulator stops: NO DATA within 4 s, values greyed.
        stopped = time.monotonic()
        stop(sim)
        stale = wait_for(lambda: page_state(driver)[0] == "stale", 6, 0.05)
        took = time.monotonic() - stopped
        state = page_state(driver)
        check(stale and took <= 4.0 and state[1] is False and state[2] == "NO DATA",
              "NO DATA %.2f s after the simulator stopped: %s" % (took, state))
        driver.save_screenshot(os.path.join(OUT, "stale-360x740.png"))

        # The recorder stops: "connection lost, retrying".
        stop(cli)
        lost = wait_for(lambda: page_state(driver)[0] == "lost", 5, 0.05)
        state = page_state(driver)
        check(lost and state[2] == "connection lost, retrying", "connection lost: %s" % (state,))
        viewport(driver, 1920, 1080)
        driver.save_screenshot(os.path.join(OUT, "lost-1920x1080.png"))

        # Both run again on the same port: the page comes back by itself.
        sim, sim_port = start_sim(control)
        cli, url2 = start_cli(sim_port, os.path.join(work, "live2.leq"), "127.0.0.1:" + port, token_file)
        back = wait_for(lambda: page_state(driver)[0] == "live", 15, 0.1)
        check(bool(back), "the page reconnects by itself: %s" % (page_state(driver),))

        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"
                  and "api/live" not in e.get("message", "") and "/ws" not in e.get("message", "")]
        check(not errors, "no script or security-policy errors: %s" % [e["message"][:160] for e in errors[:3]])
    finally:
        driver.quit()
        stop(cli)
        stop(sim)
    print("%d passed, %d failed" % (checks[0] - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
