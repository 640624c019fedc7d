#!/usr/bin/env python3
"""The operator's console in a real browser (headless Chromium through chromedriver).

Signs in, finds seeded players in today's ranking, masks one record and sees the game's own
ranking query answer it masked (and the other record of that name not), masks every record of a
name from the player's page, checks that the ranking's rows fit a phone's width, blocks a version
and sees a game of that version stop at its update dialog. Saves a screenshot of every page into
SCREENSHOT_DIR when that is set. After every action it waits for the page it expects, since a
browser shows the old page for a while after a click.

    console_browser_test.py SERVER_BINARY GAME_BINARY
"""
import base64
import datetime
import hashlib
import hmac
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import (NoSuchElementException, StaleElementReferenceException, TimeoutException,
                                        WebDriverException)
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

SERVER, GAME = sys.argv[1], sys.argv[2]
SHOTS = os.environ.get("SCREENSHOT_DIR")
FESTIVAL_BASE = datetime.datetime(2022, 8, 31, 15, tzinfo=datetime.timezone.utc)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if process.poll() is not None:
            raise RuntimeError("the server stopped: exit %s" % process.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("port %d never opened" % port)


def festival_today():
    return (datetime.datetime.now(datetime.timezone.utc) - FESTIVAL_BASE).days + 1


class Backend:
    """Signed requests as the game's client sends them."""

    def __init__(self, port, data):
        self.host = "127.0.0.1:%d" % port
        self.app_key = open(os.path.join(data, "app_key")).read().strip()
        self.client_key = open(os.path.join(data, "client_key")).read().strip()
        self.context = ssl.create_default_context(cafile=os.path.join(data, "tls", "cert.pem"))

    def request(self, method, path, query="", body=None):
        stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")
        pairs = ["SignatureMethod=HmacSHA256", "SignatureVersion=2",
                 "X-NCMB-Application-Key=" + self.app_key, "X-NCMB-Timestamp=" + stamp]
        pairs += [p for p in query.split("&") if p]
        pairs.sort(key=lambda p: p.split("=", 1)[0].encode())
        text = "\n".join([method, self.host, path, "&".join(pairs)])
        signature = base64.b64encode(hmac.new(self.client_key.encode(), text.encode(), hashlib.sha256).digest())
        url = "https://%s%s%s" % (self.host, path, "?" + query if query else "")
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(url, data=data, method=method, headers={
            "X-NCMB-Application-Key": self.app_key, "X-NCMB-Timestamp": stamp,
            "X-NCMB-Signature": signature.decode(), "Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.context, timeout=10) as answer:
            return json.loads(answer.read())

    def add_player(self, name, festival, score):
        record = {"name": name, "first": "2024/01/01 0:00:00", "kingCnt": 1, "straightwins": 2, "skin": 4,
                  "totalScore": score}
        for k in range(1, 8):
            record["score%d" % k] = 0
            record["day%d" % k] = 0
        k = (festival - 1) % 7 + 1
        record["score%d" % k], record["day%d" % k] = score, festival
        return self.request("POST", "/2013-09-01/classes/bongaro_user", body=record)["objectId"]

    def ranking_list(self, festival):
        """The game's ranking-list query of a festival."""
        k = (festival - 1) % 7 + 1
        where = json.dumps({"day%d" % k: festival}, separators=(",", ":"))
        query = "count=1&limit=500&order=%s&skip=0&where=%s" % (
            urllib.parse.quote("-score%d" % k, safe=""), urllib.parse.quote(where, safe=""))
        return self.request("GET", "/2013-09-01/classes/bongaro_user", query)["results"]


# Each step waits this long at most for the page it expects: generous, as a loaded machine or a
# sanitizer build answers slowly, yet bounded, so that a wrong page fails with what it shows.
STEP_SECONDS = 45


def page_text(driver):
    try:
        return "at %s: %s" % (driver.current_url, driver.find_element(By.TAG_NAME, "body").text[:800])
    except WebDriverException as e:
        return "(the page cannot be read: %s)" % e.msg


def wait_for(driver, what, condition):
    """What condition(driver) returns once it is true; fails naming what it waited for and what is shown."""
    try:
        return WebDriverWait(driver, STEP_SECONDS, poll_frequency=0.1,
                             ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)).until(condition)
    except TimeoutException:
        raise AssertionError("waited %d s for %s; the browser shows %s" % (STEP_SECONDS, what, page_text(driver))) from None


def on_page(title, *texts, url=None, unless=None):
    """A condition: the page's heading is title and its text holds every one of texts."""

    def check(driver):
        body = driver.find_element(By.TAG_NAME, "body").text
        if unless and unless in body:
            raise AssertionError("the browser shows %r: %s" % (unless, page_text(driver)))
        return (driver.find_element(By.TAG_NAME, "h1").text == title and all(t in body for t in texts)
                and (url is None or url in driver.current_url))

    return check


def gone(old):
    """A condition: the element old belongs to a page the browser has left."""

    def check(driver):
        try:
            old.is_enabled()
            return False
        except StaleElementReferenceException:
            return True
        except WebDriverException as e:
            # Chromium may name a node of the page just left so rather than as stale.
            if "does not belong to the document" in (e.msg or ""):
                return True
            raise

    return check


def act(driver, action, what, condition):
    """Does action, which leaves the page, then waits for the next page to be shown and to meet condition."""
    old = driver.find_element(By.TAG_NAME, "html")
    action()
    wait_for(driver, "the browser to leave the page before " + what, gone(old))
    wait_for(driver, what, condition)


def submit(driver, button, what, condition):
    act(driver, lambda: driver.find_element(By.CSS_SELECTOR, button).click(), what, condition)


def open_page(driver, url, what, condition):
    try:
        driver.get(url)
    except TimeoutException:
        raise AssertionError("%s did not load in %d s (%s)" % (url, STEP_SECONDS, what)) from None
    wait_for(driver, what, condition)


def ranking_rows(driver):
    return [r.text for r in driver.find_elements(By.CSS_SELECTOR, "tbody tr")]


def shot(driver, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        driver.save_screenshot(os.path.join(SHOTS, name + ".png"))


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1200,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root otherwise
    # The server's certificate is its own, made for this run.
    options.accept_insecure_certs = True
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(STEP_SECONDS)
    return driver


def main():
    work = tempfile.mkdtemp(prefix="console-browser-")
    data = os.path.join(work, "data")
    api_port, admin_port = free_port(), free_port()
    server = subprocess.Popen([SERVER, "--data-dir", data, "--listen", "127.0.0.1:%d" % api_port,
                               "--admin-listen", "127.0.0.1:%d" % admin_port,
                               # The default metrics port is one per machine; another server may hold it.
                               "--metrics-listen", "off"],
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "server.log"), "w"))
    driver = None
    try:
        wait_for_port(api_port, server)
        wait_for_port(admin_port, server)
        token = subprocess.run([SERVER, "admin-token", "--data-dir", data], check=True, capture_output=True,
                               text=True).stdout.strip()
        backend = Backend(api_port, data)
        today = festival_today()
        for name, score in (("Akiko", 120), ("Bruno", 340), ("Chie", 75)):
            backend.add_player(name, today, score)
        backend.add_player("Chie", today - 1, 60)  # a second record of that name, yesterday's
        # The longest name the game allows, in wide letters.
        backend.add_player("ゴリラゴリラゴリラゴリラゴリラゴ", today, 10)

        driver = browser(os.path.join(work, "profile"))
        console = "https://127.0.0.1:%d" % admin_port
        open_page(driver, console + "/", "the sign-in form in place of the overview",
                  on_page("Sign in", url="/login"))
        shot(driver, "login")
        driver.find_element(By.ID, "token").send_keys("not-the-token")
        submit(driver, "form[action='/login'] button", "the refusal of a wrong token",
               on_page("Sign in", "That is not the admin token."))
        time.sleep(1.1)  # the wait a failed sign-in earns, counted from the refusal seen above
        driver.find_element(By.ID, "token").send_keys(token)
        submit(driver, "form[action='/login'] button", "the overview after signing in",
               on_page("Overview", "Records in all", unless="Too many failed sign-ins"))
        cookie = driver.get_cookie("__Host-bongaro_console")
        assert cookie and cookie["httpOnly"] and cookie["secure"] and cookie["sameSite"] == "Strict", cookie
        shot(driver, "overview")

        open_page(driver, console + "/ranking", "today's ranking with the three players",
                  on_page("Festival No. %d" % today, "Akiko", "Bruno", "Chie"))
        rows = ranking_rows(driver)
        assert rows[0].startswith("1 Bruno 340"), rows
        assert any("Akiko" in r for r in rows) and any("Chie" in r for r in rows), rows
        shot(driver, "ranking")
        row = [r for r in driver.find_elements(By.CSS_SELECTOR, "tbody tr") if "Chie" in r.text][0]

        def mask_chie():
            row.find_element(By.CSS_SELECTOR, "form[action='/mask'] button").click()
            alert = wait_for(driver, "the question before masking", EC.alert_is_present())
            assert alert.text == "Mask this record of “Chie”?", alert.text
            alert.accept()

        act(driver, mask_chie, "the ranking with Chie masked",
            lambda d: on_page("Festival No. %d" % today)(d) and any(
                "Chie" in r and "masked" in r for r in ranking_rows(d)))
        shot(driver, "ranking-masked")
        listed = {r["name"]: r.get("mask", 0) for r in backend.ranking_list(today)}
        assert listed == {"Bruno": 0, "Akiko": 0, "Chie": 1, "ゴリラゴリラゴリラゴリラゴリラゴ": 0}, listed
        yesterday = {r["name"]: r.get("mask", 0) for r in backend.ranking_list(today - 1)}
        assert yesterday == {"Chie": 0}, "the row's button masks its record alone: %s" % yesterday

        act(driver, lambda: driver.find_element(By.LINK_TEXT, "Chie").click(), "Chie's record",
            on_page("Player Chie", "totalScore"))
        shot(driver, "player")
        # Every record of the name is a separate action that says how many it changes.
        button = driver.find_element(By.XPATH, "//form[@action='/mask-name']//button[starts-with(., 'Mask all')]")
        assert button.text == "Mask all 2 records named “Chie”", button.text

        def mask_name():
            button.click()
            alert = wait_for(driver, "the question before masking the name", EC.alert_is_present())
            assert alert.text == "Mask all 2 records named “Chie”?", alert.text
            alert.accept()

        old = driver.find_element(By.TAG_NAME, "html")
        mask_name()
        wait_for(driver, "the page after masking the name", gone(old))
        wait_for(driver, "yesterday's record of Chie masked too",
                 lambda d: {r["name"]: r.get("mask", 0) for r in backend.ranking_list(today - 1)} == {"Chie": 1})

        version = subprocess.run([GAME, "--version"], capture_output=True, text=True).stdout.strip()
        assert version, "the game prints its version"
        open_page(driver, console + "/versions", "the version gate", on_page("Version gate"))
        driver.find_element(By.NAME, "line").send_keys(version)
        submit(driver, "form[action='/versions/add'] button", "version %s in the blocked list" % version,
               lambda d: on_page("Version gate")(d) and version in [
                   c.text for c in d.find_elements(By.CSS_SELECTOR, "tbody code")])
        shot(driver, "versions")
        open_page(driver, console + "/ads", "the house ads page", on_page("House ads"))
        shot(driver, "ads")

        driver.set_window_size(390, 844)  # a phone's width
        pages = (("/ranking", "the ranking", on_page("Festival No. %d" % today, "Chie")),
                 ("/", "the overview", on_page("Overview", "Records in all")),
                 ("/player?id=nosuch", "the page of no such player",
                  lambda d: "Back to the overview" in d.find_element(By.TAG_NAME, "body").text))
        for page, what, condition in pages:
            open_page(driver, console + page, what + " at a phone's width", condition)
            viewport = driver.execute_script("return document.documentElement.clientWidth")
            shot(driver, "phone-" + (page.strip("/").split("?")[0] or "overview"))
            width = driver.execute_script("return document.documentElement.scrollWidth")
            assert width <= viewport, "%s fits a phone's width (%d > %d)" % (page, width, viewport)
            # Nothing inside scrolls sideways either: every box keeps to its own width.
            wide = driver.execute_script(
                "return [...document.querySelectorAll('.scroll')].filter(e => e.scrollWidth > e.clientWidth)"
                ".map(e => e.scrollWidth + ' > ' + e.clientWidth)")
            assert not wide, "%s scrolls sideways inside: %s" % (page, wide)
        open_page(driver, console + "/ranking", "the ranking at a phone's width",
                  on_page("Festival No. %d" % today, "Chie"))
        viewport = driver.execute_script("return document.documentElement.clientWidth")
        for row in driver.find_elements(By.CSS_SELECTOR, "tbody tr"):
            for cell in row.find_elements(By.CSS_SELECTOR, "td"):
                right = driver.execute_script("return arguments[0].getBoundingClientRect().right", cell)
                assert right <= viewport, "a ranking cell ends at %d px: %s" % (right, row.text)
        # The chart's labels stay readable (at least 10 px) when the chart is drawn at a phone's width.
        open_page(driver, console + "/", "the overview's chart at a phone's width",
                  lambda d: d.find_elements(By.CSS_SELECTOR, "figure.chart text"))
        sizes = driver.execute_script(
            "return [...document.querySelectorAll('figure.chart text')].map(t => t.getBoundingClientRect().height)")
        assert sizes and min(sizes) >= 10, "chart labels at a phone's width: %s px" % sizes

        # A game of the blocked version, pointed at this backend, stops at the update dialog.
        script = os.path.join(work, "game.txt")
        with open(script, "w") as f:
            f.write("wait 4\nscreenshot %s\nquit\n" % os.path.join(SHOTS or work, "game-update-dialog.png"))
        env = dict(os.environ, BONGARO_APP_KEY=backend.app_key,
                   BONGARO_CLIENT_KEY_FILE=os.path.join(data, "client_key"),
                   BONGARO_BACKEND_CA_FILE=os.path.join(data, "tls", "cert.pem"),
                   SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null")
        log = os.path.join(work, "game.log")
        subprocess.run([GAME, "--headless", "--data-dir", os.path.join(work, "game"), "--backend",
                        "https://" + backend.host, "--script", script, "--log-file", log],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        text = open(log, encoding="utf-8").read()
        assert "メインシーンに移動" not in text, "the game went on to play"
        assert "Ver [%s]" % version in text or version in text, text[-2000:]
        print("console: signed in, ranked, masked, blocked %s; the game stopped at the update dialog" % version)
    finally:
        if driver:
            driver.quit()
        server.terminate()
        server.wait(timeout=20)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
