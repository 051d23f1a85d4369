// The pane's window end to end: starts accounts-pane on a copy of the demo
// machine, checks that requests without the token or from another origin are
// refused, opens the printed address in headless Chromium and adds a user
// through "Add User…": a wrong administrator password and an invalid account
// name add nothing; the new user is saved (its password only as a hash), shows
// in display order and is still listed after a restart.
//
//   node window.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json

import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, copyFileSync, readFileSync, rmSync } from "node:fs";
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

// Starts the program on the machine file in `folder` (a fresh copy of the demo
// machine unless `keepMachine`).
function startPane(folder, keepMachine = false) {
  const machine = join(folder, "machine.json");
  if (!keepMachine) copyFileSync(demoMachine, machine);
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
  return { child, address, machine };
}

async function stopPane(child) {
  if (child.exitCode !== null) return;
  const exited = new Promise((resolve) => child.on("exit", resolve));
  child.kill("SIGTERM");
  await exited;
}

function machineUsers(file) {
  return JSON.parse(readFileSync(file, "utf8")).users;
}

// The display names of the users section's rows, in order.
async function userRows(page) {
  return page.$$eval("main .form > .section:first-of-type > .section-body > .row", (rows) =>
    rows.filter((row) => row.querySelector("button.info")).map((row) => row.querySelector(".text").textContent));
}

async function waitFor(condition, what, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    if (await condition()) return true;
    if (Date.now() > until) return false;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  return page;
}

// Presses "Add User…" and answers the administrator prompt.
// Presses "Add User…" and answers the administrator prompt; the prompt it leaves up (a refused
// password keeps it open) is returned.
async function addUserAuthenticated(page, password, { refused = false } = {}) {
  await page.locator("main").getByRole("button", { name: "Add User…" }).click();
  const prompt = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
  await prompt.waitFor();
  await prompt.getByRole("textbox", { name: "Name", exact: true }).fill("ana");
  await prompt.getByLabel("Password", { exact: true }).fill(password);
  await prompt.getByRole("button", { name: "Modify Settings" }).click();
  if (!refused)
    await prompt.waitFor({ state: "detached" });
  return prompt;
}

async function expectRefused(what, url, init) {
  const response = await fetch(url, init);
  assert.equal(response.status, 403, what);
}

const folder = mkdtempSync(join(tmpdir(), "pane-e2e-"));
const { child, address, machine } = startPane(folder);
let browser;
let second;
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
  const page = await openPage(browser, url);
  const pane = page.locator("main");
  await pane.getByText("Ana Moreau", { exact: true }).waitFor();
  const before = await userRows(page);
  assert.equal(before[0], "Ana Moreau", "the logged-in user comes first");
  assert.ok(!before.includes("Dana Reyes"));
  const usersBefore = machineUsers(machine).length;
  const addSheet = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Create User" }) });

  // A wrong administrator password keeps the prompt up for another try, its password cleared;
  // Cancel then opens no sheet and adds nothing.
  const refusedPrompt = await addUserAuthenticated(page, "not-the-password", { refused: true });
  await refusedPrompt.getByText("The administrator name or password is incorrect.", { exact: true }).waitFor();
  assert.equal(await refusedPrompt.getByLabel("Password", { exact: true }).inputValue(), "");
  await refusedPrompt.getByRole("button", { name: "Cancel" }).click();
  await refusedPrompt.waitFor({ state: "detached" });
  await page.waitForTimeout(500);
  assert.equal(await addSheet.count(), 0, "no add-user sheet after a failed authentication");
  assert.equal(machineUsers(machine).length, usersBefore);

  // The demo administrator: the sheet opens without asking again.
  await addUserAuthenticated(page, "ana-demo");
  await addSheet.waitFor();

  // What a person types comes back as values, never as markup.
  const markup = '<img src=x onerror="window.hacked=1">';
  await addSheet.getByRole("textbox", { name: "Full Name", exact: true }).fill(markup);
  await waitFor(async () => (await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).inputValue()) === "imgsrcxonerrorwindowhacked1");
  assert.equal(await page.locator("img").count(), 0);
  assert.equal(await page.evaluate(() => window.hacked), undefined);

  await addSheet.getByRole("textbox", { name: "Full Name", exact: true }).fill("Dana Reyes");
  await waitFor(async () => (await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).inputValue()) === "danareyes");
  await addSheet.getByLabel("Password", { exact: true }).fill("dana-e2e-secret");
  await addSheet.getByLabel("Verify", { exact: true }).fill("dana-e2e-secret");

  // An invalid account name gets the sheet's error and adds nothing.
  await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).fill("Dana Reyes!");
  await addSheet.getByRole("button", { name: "Create User" }).click();
  await addSheet.getByText("The account name may contain only lower-case letters", { exact: false }).waitFor();
  assert.equal(machineUsers(machine).length, usersBefore);

  await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).fill("danareyes");
  await addSheet.getByRole("button", { name: "Create User" }).click();
  await addSheet.waitFor({ state: "detached" });

  // The machine file holds the user, its password only as a hash.
  assert.ok(await waitFor(() => machineUsers(machine).some((user) => user.name === "danareyes")),
            "the machine file holds the new user");
  const text = readFileSync(machine, "utf8");
  assert.ok(!text.includes("dana-e2e-secret"), "no clear-text password in the machine file");
  assert.ok(!text.includes("ana-demo"), "no administrator password in the machine file");
  const dana = machineUsers(machine).find((user) => user.name === "danareyes");
  assert.equal(dana.fullName, "Dana Reyes");
  assert.match(dana.passwordHash, /^\$/);
  const expected = [...before];
  expected.splice(expected.indexOf("Chloé Laurent") + 1, 0, "Dana Reyes");

  // Whether the running pane shows the row by itself (its directory handler), checked last.
  const shownLive = await waitFor(async () => JSON.stringify(await userRows(page)) === JSON.stringify(expected));
  const liveRows = await userRows(page);
  await page.close();

  // A restart lists the new user in display order.
  await stopPane(child);
  const again = startPane(folder, true);
  second = again.child;
  const page2 = await openPage(browser, await again.address);
  await page2.locator("main").getByText("Dana Reyes", { exact: true }).waitFor();
  assert.deepEqual(await userRows(page2), expected, "after a restart");

  assert.ok(shownLive, `the new row appears in display order without a restart: ${JSON.stringify(liveRows)}`);

  console.log("e2e window: passed");
} catch (error) {
  console.error("e2e window: failed:", error && error.stack ? error.stack : error);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(child);
  if (second) await stopPane(second);
  rmSync(folder, { recursive: true, force: true });
}
