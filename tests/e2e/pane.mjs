// What the browser tests share: the chromium on PATH, starting accounts-pane on
// a machine file in a test's folder and stopping it, the users' rows as shown.

import { spawn, execFileSync } from "node:child_process";
import { join } from "node:path";
import { chromium } from "playwright-core";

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
