// What the browser tests share: their arguments, a test's folder with its copy of
// the demo machine, the chromium on PATH, starting accounts-pane and stopping it,
// the users' rows and detail sheets as shown, screenshots and the axe-core check.

import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, copyFileSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { AxeBuilder } from "@axe-core/playwright";

export function chromiumOnPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("chromium is not installed (bash scripts/setup-e2e installs it)");
}

export function launchChromium() {
  return chromium.launch({
    executablePath: chromiumOnPath(),
    headless: true,
    args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
  });
}

// Starts `program` on `machine` with its state in `folder`; `address` resolves
// to the window's address once printed and rejects if the program ends first.
export function startProgram(program, folder, machine, extraArguments = [], addressWithin = 30000) {
  const child = spawn(program, ["--machine", machine, ...extraArguments], {
    env: { ...process.env, XDG_STATE_HOME: join(folder, "state") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const address = new Promise((resolve, reject) => {
    let output = "";
    const timer = setTimeout(() => reject(new Error("no address printed:\n" + output)), addressWithin);
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const found = output.match(/http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\//);
      if (found) {
        clearTimeout(timer);
        resolve(found[0]);
      }
    });
    child.on("exit", (code) => reject(new Error(`accounts-pane exited (${code}):\n${output}`)));
  });
  child.stderr.on("data", () => {});
  return { child, address };
}

// A program that does not end on SIGTERM fails the test rather than hang it.
export async function stopPane(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.on("exit", resolve));
  child.kill("SIGTERM");
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve("late"), 30000)));
  if ((await Promise.race([exited, late])) === "late") {
    child.kill("SIGKILL");
    console.error("accounts-pane did not end on SIGTERM");
    process.exitCode = 1;
  }
  clearTimeout(timer);
}

// The users section (the login options' picker lists the same names).
export function usersSection(page) {
  return page.locator("main .form > .section:first-of-type");
}

// The display names of the users section's rows, in order.
export async function userRows(page) {
  return page.$$eval("main .form > .section:first-of-type > .section-body > .row", (rows) =>
    rows.filter((row) => row.querySelector("button.info")).map((row) => row.querySelector(".text").textContent));
}

// Polls `check` (the program saves on its own time) for up to 10 s; fails with `what`.
export async function waitUntil(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(what);
}

// The administrator prompt over the page, answered as the demo's administrator.
export function adminPrompt(page) {
  return page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
}
export async function authenticateAsAna(page) {
  const prompt = adminPrompt(page);
  await prompt.getByRole("textbox", { name: "Name", exact: true }).fill("ana");
  await prompt.getByLabel("Password", { exact: true }).fill("ana-demo");
  await prompt.getByRole("button", { name: "Modify Settings" }).click();
  await prompt.waitFor({ state: "detached" });
}

// The program and the demo machine a test is given (and the `optional` argument some take);
// a usage line and exit 2 without them.
export function testArguments(name, optional = "") {
  const [program, demoMachine, extra] = process.argv.slice(2);
  if (!program || !demoMachine) {
    console.error(`usage: node ${name}.test.mjs ACCOUNTS_PANE DEMO_MACHINE${optional ? " " + optional : ""}`);
    process.exit(2);
  }
  return { program, demoMachine, extra };
}

// A fresh folder with a copy of the demo machine in it; `edit`, if given, changes the parsed
// machine in place or returns the one to write.
export function machineCopy(prefix, demoMachine, edit) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  const machine = join(folder, "machine.json");
  if (!edit) {
    copyFileSync(demoMachine, machine);
  } else {
    const demo = JSON.parse(readFileSync(demoMachine, "utf8"));
    writeFileSync(machine, JSON.stringify(edit(demo) ?? demo, null, 2));
  }
  return { folder, machine };
}

// A full-page screenshot in PANE_E2E_SCREENSHOTS, when that names a folder.
export async function snapshot(page, name) {
  const screenshots = process.env.PANE_E2E_SCREENSHOTS;
  if (screenshots) await page.screenshot({ path: join(screenshots, name + ".png"), fullPage: true });
}

// axe-core over the page as it is: no serious or critical violation.
export async function expectAccessible(page, what) {
  const results = await new AxeBuilder({ page }).analyze();
  const grave = results.violations.filter((violation) => ["serious", "critical"].includes(violation.impact));
  assert.deepEqual(grave.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(" ")}`),
                   [], `accessibility of ${what}`);
}

// A page of its own context (axe-core needs one) showing the window at `url`.
export async function openPage(browser, url) {
  const page = await (await browser.newContext()).newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  return page;
}

// The rows showing `name` (a text, or a pattern), and the info button of one of them.
export function rowOf(page, name) {
  return page.locator("main .row").filter({ has: page.getByText(name, { exact: true }) });
}
export function infoOf(page, name, nth) {
  const rows = rowOf(page, name);
  return (nth === undefined ? rows : rows.nth(nth)).locator("button.info");
}

// The detail sheet of the row showing `name`, opened from its info button.
export async function openDetailSheet(page, name) {
  await infoOf(page, name).click();
  const sheet = page.getByRole("dialog", { name });
  await sheet.waitFor();
  return sheet;
}

// The administrator prompt, cancelled.
export async function cancelPrompt(page) {
  const prompt = adminPrompt(page);
  await prompt.getByRole("button", { name: "Cancel" }).click();
  await prompt.waitFor({ state: "detached" });
}

// A failed test says so, with the error's stack, and ends unsuccessfully.
export function reportFailure(name, error) {
  console.error(`e2e ${name}: failed:`, error && error.stack ? error.stack : error);
  process.exitCode = 1;
}

// After a test: its browser closed, the program stopped and its folder removed.
export async function endTest(browser, child, folder) {
  if (browser) await browser.close().catch(() => {});
  await stopPane(child);
  rmSync(folder, { recursive: true, force: true });
}
