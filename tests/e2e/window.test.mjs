// The pane's window end to end: starts accounts-pane on a copy of the demo
// machine, opens the printed address in headless Chromium, adds an item through
// the sample's sheet and sees it, and checks that requests without the token
// or from another origin are refused.
//
//   node window.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json

import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, copyFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const [program, demoMachine] = process.argv.slice(2);
if (!program || !demoMachine) {
  console.error("usage: node window.test.mjs ACCOUNTS_PANE DEMO_MACHINE");
  process.exit(2);
}

function chromiumOnPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("chromium is not installed (bash scripts/setup-e2e installs it)");
}

function startPane(folder) {
  const machine = join(folder, "machine.json");
  copyFileSync(demoMachine, machine);
  const child = spawn(program, ["--machine", machine], {
    env: { ...process.env, XDG_STATE_HOME: join(folder, "state") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const address = new Promise((resolve, reject) => {
    let output = "";
    const timer = setTimeout(() => reject(new Error("no address printed:\n" + output)), 20000);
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

async function expectRefused(what, url, init) {
  const response = await fetch(url, init);
  assert.equal(response.status, 403, what);
}

const folder = mkdtempSync(join(tmpdir(), "pane-e2e-"));
const { child, address } = startPane(folder);
let browser;
try {
  const url = await address;
  const origin = new URL(url).origin;
  const token = new URL(url).pathname.split("/")[1];

  await expectRefused("no token", origin + "/");
  await expectRefused("no token, the tree", origin + "/tree?after=0");
  await expectRefused("a wrong token", `${origin}/${"0".repeat(64)}/action`, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: '{"kind":"undo"}',
  });
  await expectRefused("a foreign origin", `${origin}/${token}/action`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Origin: "http://evil.example" },
    body: '{"kind":"undo"}',
  });

  browser = await chromium.launch({
    executablePath: chromiumOnPath(),
    headless: true,
    args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  const pane = page.locator("main");
  await pane.getByText("Apples", { exact: true }).waitFor();

  // Add an item through the sheet.
  await page.getByRole("button", { name: "Add Item…" }).click();
  const sheet = page.getByRole("dialog");
  await sheet.waitFor();
  assert.equal(await sheet.getByRole("button", { name: "Add", exact: true }).isDisabled(), true);
  await sheet.getByRole("textbox", { name: "Name" }).fill("Quinces");
  await sheet.getByRole("button", { name: "Add", exact: true }).click();
  await sheet.waitFor({ state: "detached" });
  await pane.getByText("Quinces", { exact: true }).waitFor();

  // What a person types is drawn as text, never as markup.
  const markup = '<img src=x onerror="window.hacked=1">';
  await page.getByRole("button", { name: "Add Item…" }).click();
  await page.getByRole("dialog").getByRole("textbox", { name: "Name" }).fill(markup);
  await page.keyboard.press("Enter");
  await pane.getByText(markup, { exact: true }).waitFor();
  assert.equal(await pane.locator("img").count(), 0);
  assert.equal(await page.evaluate(() => window.hacked), undefined);

  // The toggle shows the count.
  await page.getByRole("checkbox", { name: "Show details" }).click();
  await pane.getByText("4 items", { exact: true }).waitFor();

  console.log("e2e window: passed");
} catch (error) {
  console.error("e2e window: failed:", error && error.stack ? error.stack : error);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close().catch(() => {});
  child.kill("SIGTERM");
  await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on("exit", resolve)));
  rmSync(folder, { recursive: true, force: true });
}
