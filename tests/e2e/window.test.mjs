// The pane's window end to end: starts accounts-pane on a copy of the demo
// machine, checks that requests without the token or from another origin are
// refused, opens the printed address in headless Chromium and adds a user
// through "Add User…": a wrong administrator password and an invalid account
// name add nothing; the new user is saved (its password only as a hash), shows
// in display order and is still listed after a restart. On the way it works
// the window with the keyboard (Return on a focused button presses it, Return
// in a field presses the default button, focus goes into a dialog and back to
// its opener) and runs axe-core over the pane and every dialog it opens.
//
//   node window.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//
// With PANE_E2E_SCREENSHOTS=FOLDER it leaves a screenshot of each step there.

import { mkdtempSync, copyFileSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, snapshot, expectAccessible as checkAccessible, launchChromium, startProgram, stopPane,
  userRows, usersSection, reportFailure,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("window");

const longName = "Zoë Wilhelmina Constance Featherstonehaugh-Montgomery of the Far Eastern Marches";

// A copy of the demo machine with one more user, whose name is too long for its row.
function copyMachine(machine) {
  copyFileSync(demoMachine, machine);
  const content = JSON.parse(readFileSync(machine, "utf8"));
  content.users.push({ guid: "5E1A2B3C-0D4E-4F50-8A61-7B8C9D0E1F23", name: "zoe", fullName: longName, uid: 507,
                       gid: 20, home: "/Users/zoe", shell: "/bin/zsh" });
  writeFileSync(machine, JSON.stringify(content, null, 2));
}

// Starts the program on the machine file in `folder` (a fresh copy of the demo
// machine unless `keepMachine`), on `port` if one is given.
function startPane(folder, keepMachine = false, port = null) {
  const machine = join(folder, "machine.json");
  if (!keepMachine) copyMachine(machine);
  const started = startProgram(program, folder, machine, port ? ["--port", String(port)] : [], 20000);
  return { ...started, machine };
}

function machineUsers(file) {
  return JSON.parse(readFileSync(file, "utf8")).users;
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
  const context = await browser.newContext(); // axe-core needs a page of its own context
  const page = await context.newPage();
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
  assert.match(await response.text(), /This address needs its token/, what);
}

// axe-core over the page as it is, kept in a screenshot.
async function expectAccessible(page, what) {
  await snapshot(page, what.replace(/[^a-z0-9]+/gi, "-"));
  await checkAccessible(page, what);
}

// What has the keyboard: its role, accessible text and the dialog it is in.
async function focusedControl(page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    const dialog = active.closest("[role=dialog], [role=alertdialog]");
    const label = active.labels && active.labels[0] ? active.labels[0].textContent.trim() : "";
    return { tag: active.tagName.toLowerCase(), text: active.textContent.trim() || label,
             dialog: dialog ? dialog.getAttribute("aria-label") : null };
  });
}

const prompt = (page) => page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });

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

  browser = await launchChromium();
  const page = await openPage(browser, url);
  const pane = page.locator("main");
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();
  assert.equal(await page.title(), "Accounts");
  assert.equal(await page.locator(".titlebar").innerText(), "Accounts");
  const icon = await fetch(url + "favicon.svg");
  assert.equal(icon.status, 200);
  assert.match(icon.headers.get("content-type"), /^image\/svg\+xml/);

  // Stock pictures and symbols are drawn, not left to a font.
  assert.ok(await pane.locator("svg.icon").count() >= 5, "the rows' pictures and info buttons are drawn as SVG");
  assert.doesNotMatch(await pane.innerText(), /[\u2460-\u27bf\u{1f300}-\u{1faff}]/u, "no emoji or symbol glyph");
  await expectAccessible(page, "the pane");

  // A long name is cut in its row and the page does not scroll sideways, even when narrow.
  for (const width of [640, 360]) {
    await page.setViewportSize({ width, height: 800 });
    const long = usersSection(page).getByText(longName, { exact: true });
    const cut = await long.evaluate((text) => ({ cut: text.scrollWidth > text.clientWidth,
                                                   overflow: getComputedStyle(text).textOverflow }));
    assert.deepEqual(cut, { cut: true, overflow: "ellipsis" }, `the long name at ${width} px`);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth),
              `no sideways scrolling at ${width} px`);
    await snapshot(page, `pane-${width}`);
  }
  await page.setViewportSize({ width: 1000, height: 800 });

  // Return on the focused "Add User…" opens the prompt, with focus in its first field.
  const addUser = pane.getByRole("button", { name: "Add User…" });
  await addUser.focus();
  await page.keyboard.press("Enter");
  await prompt(page).waitFor();
  assert.deepEqual(await focusedControl(page), { tag: "input", text: "Name", dialog: await prompt(page).getAttribute("aria-label") });
  assert.ok(await prompt(page).getAttribute("aria-label"), "the prompt is named");
  await expectAccessible(page, "the administrator prompt");

  // Return on its focused Cancel cancels: no sheet, and focus is back on "Add User…".
  await prompt(page).getByRole("button", { name: "Cancel" }).focus();
  await page.keyboard.press("Enter");
  await prompt(page).waitFor({ state: "detached" });
  await page.waitForTimeout(300);
  assert.equal(await page.getByRole("dialog").count(), 0, "Cancel opened nothing");
  assert.deepEqual(await focusedControl(page), { tag: "button", text: "Add User…", dialog: null });

  // Space presses a focused button too, and Escape cancels the prompt.
  await page.keyboard.press(" ");
  await prompt(page).waitFor();
  await page.keyboard.press("Escape");
  await prompt(page).waitFor({ state: "detached" });

  // A row's detail sheet: named, accessible, and its Cancel (Command-Escape) gives focus back to its Info button.
  await pane.locator("button.info").first().click();
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  assert.equal(await dialog.getAttribute("aria-label"), "Ana Moreau");
  await expectAccessible(page, "the detail sheet");
  await page.keyboard.press("Control+Escape");
  await dialog.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => document.activeElement.dataset.identifier), "info");

  // The add-group prompt: accessible, and Tab goes round it.
  await pane.getByRole("button", { name: "Add Group…" }).click();
  await dialog.waitFor();
  await expectAccessible(page, "the add-group prompt");
  for (let i = 0; i < 5; i++) await page.keyboard.press("Tab");
  assert.equal((await focusedControl(page)).dialog, await dialog.getAttribute("aria-label"), "Tab stays in the prompt");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });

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
  assert.equal(await refusedPrompt.getByLabel("Password", { exact: true }).getAttribute("aria-invalid"), "true");
  await refusedPrompt.getByRole("button", { name: "Cancel" }).click();
  await refusedPrompt.waitFor({ state: "detached" });
  await page.waitForTimeout(500);
  assert.equal(await addSheet.count(), 0, "no add-user sheet after a failed authentication");
  assert.equal(machineUsers(machine).length, usersBefore);

  // Return in the prompt's password field presses its default button: the sheet opens,
  // named, with focus in its first field.
  await addUser.focus();
  await page.keyboard.press("Enter");
  await prompt(page).getByRole("textbox", { name: "Name", exact: true }).fill("ana");
  await prompt(page).getByLabel("Password", { exact: true }).fill("ana-demo");
  await prompt(page).getByLabel("Password", { exact: true }).press("Enter");
  await addSheet.waitFor();
  assert.equal(await addSheet.getAttribute("aria-label"), "New User");
  assert.deepEqual(await focusedControl(page), { tag: "input", text: "Full Name", dialog: "New User" });
  await expectAccessible(page, "the add-user sheet");

  // Return on its focused Cancel closes it and creates nothing, whatever was typed.
  await addSheet.getByRole("textbox", { name: "Full Name", exact: true }).fill("Kept Out");
  await addSheet.getByLabel("Password", { exact: true }).fill("kept-out-pw");
  await addSheet.getByLabel("Verify", { exact: true }).fill("kept-out-pw");
  await addSheet.getByRole("button", { name: "Cancel" }).focus();
  await page.keyboard.press("Enter");
  await addSheet.waitFor({ state: "detached" });
  await page.waitForTimeout(500);
  assert.equal(machineUsers(machine).length, usersBefore, "Cancel created nobody");
  assert.ok(!(await userRows(page)).includes("Kept Out"));
  assert.deepEqual(await focusedControl(page), { tag: "button", text: "Add User…", dialog: null },
                   "focus is back on the sheet's opener");

  // The demo administrator: the sheet opens without asking again.
  await addUserAuthenticated(page, "ana-demo");
  await addSheet.waitFor();

  // What a person types comes back as values, never as markup.
  const markup = '<img src=x onerror="window.hacked=1">';
  await addSheet.getByRole("textbox", { name: "Full Name", exact: true }).fill(markup);
  await waitFor(async () => (await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).inputValue()) === "imgsrcxonerrorwindowhacked1");
  // The rows' pictures are images of their own; none came from the typed markup.
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  assert.equal(await page.evaluate(() => window.hacked), undefined);

  await addSheet.getByRole("textbox", { name: "Full Name", exact: true }).fill("Dana Reyes");
  await waitFor(async () => (await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).inputValue()) === "danareyes");
  await addSheet.getByLabel("Password", { exact: true }).fill("dana-e2e-secret");
  await addSheet.getByLabel("Verify", { exact: true }).fill("dana-e2e-secret");

  // An invalid account name gets the sheet's error and adds nothing.
  await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).fill("Dana Reyes!");
  await addSheet.getByRole("button", { name: "Create User" }).click();
  const problem = addSheet.getByRole("alert");
  await problem.getByText("The account name may contain only lower-case letters", { exact: false }).waitFor();
  const accountName = addSheet.getByRole("textbox", { name: "Account Name", exact: true });
  assert.equal(await accountName.getAttribute("aria-invalid"), "true");
  assert.equal(await accountName.getAttribute("aria-describedby"), await problem.getAttribute("id"));
  await expectAccessible(page, "the add-user sheet with an error");
  assert.equal(machineUsers(machine).length, usersBefore);

  // Return in a field presses "Create User".
  await accountName.fill("danareyes");
  await accountName.press("Enter");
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

  // The open window says when the program has stopped.
  await stopPane(child);
  await page.locator("#offline").getByText("Accounts has stopped.").waitFor();
  await snapshot(page, "stopped");

  // A restart lists the new user in display order; the old page, on the same port, says to open the new address.
  const again = startPane(folder, true, new URL(url).port);
  second = again.child;
  const page2 = await openPage(browser, await again.address);
  await page.locator("#offline").getByText("Accounts was restarted.").waitFor();
  assert.match(await page.locator("#offline").innerText(), /open the new address/);
  await page.close();
  await usersSection(page2).getByText("Dana Reyes", { exact: true }).waitFor();
  assert.deepEqual(await userRows(page2), expected, "after a restart");

  assert.ok(shownLive, `the new row appears in display order without a restart: ${JSON.stringify(liveRows)}`);

  console.log("e2e window: passed");
} catch (error) {
  reportFailure("window", error);
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(child);
  if (second) await stopPane(second);
  rmSync(folder, { recursive: true, force: true });
}
