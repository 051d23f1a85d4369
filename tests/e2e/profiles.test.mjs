// Profiles end to end: accounts-pane runs on a copy of the demo machine; a
// profile forcing "allowLocalUserCreation" to false, written into the root
// folder's Managed Preferences, disables "Add User…" with the profile note;
// once the profile is removed, the button comes back.
//
//   node profiles.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json

import { writeFileSync, rmSync, existsSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { testArguments, machineCopy, launchChromium, startProgram, stopPane, reportFailure } from "./pane.mjs";

const { program, demoMachine } = testArguments("profiles");

const { folder, machine } = machineCopy("pane-e2e-profiles-", demoMachine);
const profiles = join(folder, "root", "Library", "Managed Preferences");
const profile = join(profiles, "com.velmora.applicationaccess.json");

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  const addUser = page.locator("main").getByRole("button", { name: "Add User…" });
  await addUser.waitFor();
  assert.ok(await addUser.isEnabled(), "adding users is allowed at first");
  assert.ok(existsSync(profiles), "the profile service made its folder");
  assert.ok(existsSync(join(folder, "root", "Library", "Preferences", "com.velmora.vestrane.plist")),
            "the login window's preference file is there to be watched");

  writeFileSync(profile, JSON.stringify({ allowLocalUserCreation: false }));
  await page.waitForFunction(() => {
    const button = [...document.querySelectorAll("main button")].find((b) => b.textContent === "Add User…");
    return button && button.disabled;
  });
  assert.equal(await addUser.getAttribute("title"), "This setting has been configured by a profile.");
  await page.screenshot({ path: join(folder, "managed.png") });

  rmSync(profile);
  await page.waitForFunction(() => {
    const button = [...document.querySelectorAll("main button")].find((b) => b.textContent === "Add User…");
    return button && !button.disabled;
  });
  assert.equal(await addUser.getAttribute("title"), null, "the note goes with the profile");

  console.log("e2e profiles: passed");
} catch (error) {
  reportFailure("profiles", error);
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(child);
  if (process.env.PANE_E2E_KEEP) console.log("kept", folder);
  else rmSync(folder, { recursive: true, force: true });
}
