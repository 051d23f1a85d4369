// The pane's window on a machine of 2,000 more users, in headless Chromium:
// the first rows show without the rest being drawn; scrolling to the end with
// the keyboard shows the last user, whose "Info" opens its sheet; and typing
// into the add-user sheet keeps the caret where it is while the rows behind it
// change.
//
//   node scale.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json

import { mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, launchChromium, startProgram, stopPane, userRows, usersSection, waitUntil, adminPrompt, cancelPrompt,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("scale");
const userCount = 2000;
const lastUser = `Zuri Person ${userCount}`;

// The demo machine and 2,000 standard users named "Zuri Person N", so they come last.
function writeMachine(file) {
  const machine = JSON.parse(readFileSync(demoMachine, "utf8"));
  for (let i = 1; i <= userCount; ++i) {
    const hex = i.toString(16).toUpperCase().padStart(12, "0");
    machine.users.push({
      guid: `5CA1E000-0000-4000-8000-${hex}`, name: `person${i}`, fullName: `Zuri Person ${i}`,
      uid: 10000 + i, gid: 20, home: `/Users/person${i}`, shell: "/bin/zsh",
    });
  }
  writeFileSync(file, JSON.stringify(machine));
}

function startPane(folder) {
  const machine = join(folder, "machine.json");
  writeMachine(machine);
  return startProgram(program, folder, machine);
}

const screenshots = process.env.PANE_E2E_SCREENSHOTS;
async function snapshot(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, name + ".png") });
}

const folder = mkdtempSync(join(tmpdir(), "pane-e2e-scale-"));
const { child, address } = startPane(folder);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await browser.newPage({ viewport: { width: 900, height: 800 } });
  page.setDefaultTimeout(30000);
  // Viewport reports held a moment on their way: the page sends the next only
  // when the last has arrived, so the server never gets them the other way round.
  let inFlight = 0;
  let mostInFlight = 0;
  await page.route("**/viewport", async (route) => {
    mostInFlight = Math.max(mostInFlight, ++inFlight);
    await new Promise((resolve) => setTimeout(resolve, 50));
    await route.continue();
    --inFlight;
  });
  await page.goto(url);
  const pane = page.locator("main");

  // The first rows show; the page holds only those near the viewport.
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();
  await usersSection(page).getByText("Zuri Person 1", { exact: true }).waitFor();
  const first = await userRows(page);
  assert.ok(first.length < 200, `only the rows near the viewport are drawn (${first.length})`);
  assert.ok(!first.includes(lastUser));
  const scrollHeight = await page.evaluate(() => document.documentElement.scrollHeight);
  assert.ok(scrollHeight > userCount * 20, `the scroll bar counts every row (${scrollHeight}px)`);
  await snapshot(page, "scale-first-rows");

  // The automatic-login picker lists every user, but the page holds them only
  // while a person is in it: End there picks the last one, which asks first.
  const picker = page.getByRole("combobox", { name: "Automatically log in as" });
  const options = () => picker.locator("option").count();
  assert.equal(await options(), 1, "a closed picker carries its choice only");
  await picker.focus();
  await waitUntil(async () => (await options()) > userCount, "every user is an option");
  assert.equal((await picker.locator("option:checked").textContent()).trim(), "Off");
  await page.keyboard.press("End");
  await adminPrompt(page).waitFor();
  assert.equal((await picker.locator("option:checked").textContent()).trim(), lastUser);
  await snapshot(page, "scale-auto-login");
  await cancelPrompt(page);
  await picker.evaluate((select) => select.blur());
  await waitUntil(async () => (await options()) === 1, "the picker let go of its options");
  assert.equal((await picker.locator("option:checked").textContent()).trim(), "Off");

  // The End key scrolls to the end, where the last user shows.
  await page.locator("body").focus();
  await page.keyboard.press("End");
  const last = usersSection(page).locator(".section-body > .row").filter({ hasText: lastUser });
  await last.waitFor();
  await page.keyboard.press("End"); // the rows that came in may have moved the end
  await last.scrollIntoViewIfNeeded();
  assert.ok(await last.isVisible(), "the last user is on screen");
  assert.ok((await userRows(page)).length < 200, "still only the rows near the viewport");
  await snapshot(page, "scale-last-rows");

  // Its "Info" opens its sheet.
  await last.locator("button.info").click();
  const sheet = page.getByRole("dialog");
  await sheet.waitFor();
  assert.equal(await sheet.getAttribute("aria-label"), lastUser);
  assert.equal(await sheet.getByRole("textbox", { name: "User name" }).inputValue(), lastUser);
  await snapshot(page, "scale-info-sheet");
  // The detail sheet's Cancel is Command-Escape.
  await page.keyboard.press("Control+Escape");
  await sheet.waitFor({ state: "detached" });

  // Typing into the add-user sheet keeps the caret while the rows behind change.
  // "Add User…" ends the users' section, so it is on screen at the end.
  await pane.getByRole("button", { name: "Add User…" }).click();
  const prompt = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
  await prompt.getByRole("textbox", { name: "Name", exact: true }).fill("ana");
  await prompt.getByLabel("Password", { exact: true }).fill("ana-demo");
  await prompt.getByRole("button", { name: "Modify Settings" }).click();
  const addSheet = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Create User" }) });
  await addSheet.waitFor();
  const fullName = addSheet.getByRole("textbox", { name: "Full Name", exact: true });
  await fullName.click();
  await page.keyboard.type("Dana Reyes");
  for (let i = 0; i < 5; ++i) await page.keyboard.press("ArrowLeft"); // the caret before "Reyes"
  const before = await userRows(page);
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
  let after = before;
  for (let tries = 0; tries < 100 && after.join() === before.join(); ++tries) {
    await page.waitForTimeout(100);
    after = await userRows(page);
  }
  assert.notDeepEqual(after, before, "the rows behind the sheet changed");
  const caret = await fullName.evaluate((input) => [document.activeElement === input, input.selectionStart, input.value]);
  assert.deepEqual(caret, [true, 5, "Dana Reyes"], "the field kept the focus, the caret and the text");
  await page.keyboard.type("M. ");
  await addSheet.getByRole("textbox", { name: "Account Name", exact: true }).waitFor();
  assert.equal(await fullName.inputValue(), "Dana M. Reyes");
  assert.equal(await fullName.evaluate((input) => input.selectionStart), 8);
  await snapshot(page, "scale-typing");
  assert.equal(mostInFlight, 1, "one viewport report at a time");
  console.log("ok: the window at 2,000 users");
} finally {
  if (browser) await browser.close();
  await stopPane(child);
  rmSync(folder, { recursive: true, force: true });
}
