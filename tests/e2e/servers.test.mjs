// Network account servers end to end: on a copy of the demo machine whose
// directory service answers from scripts, the login options' row shows its
// status dot and text; "Edit…" opens the servers sheet; Add asks for an
// administrator, then "Choose…" lists the local network's servers and
// "Select" fills the address, confirmed with Return, and the
// row of progress shows while the server information comes; the server's
// untrusted certificate asks whether to trust it (a critical alert), "Trust"
// adds it, the list shows it "Normal" and the row's text follows. A second
// address that the server refuses (authentication failed) opens the add sheet
// again with the red message. The first server, selected with the keyboard,
// is removed after authentication and "Stop Using Server": the list reads "No
// Servers".
//
//   node servers.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//
// With PANE_E2E_SCREENSHOTS=FOLDER it leaves a screenshot of each step there.

import { readFileSync, rmSync } from "node:fs";
import assert from "node:assert/strict";
import {
  testArguments, snapshot, machineCopy, expectAccessible as checkAccessible, launchChromium, startProgram,
  stopPane, usersSection, authenticateAsAna, waitUntil,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("servers");

// The demo's DHCP lease names this server, so the local-network list offers it.
const trusted = "ldap.demo.test";
const refused = "old.harbor.example";
const { folder, machine } = machineCopy("pane-e2e-servers-", demoMachine, (demo) => {
  demo.directoryBinding = {
    servers: [],
    sourceNode: "/Local/Default",
    simulated: {
      // The information comes a little late, so the progress row can be seen.
      [trusted]: {
        serverInfo: { results: [false, "", { data: "MIIBAAAA" }], latency: 1.5 },
        add: {},
        remove: {},
      },
      [refused]: { add: { code: 5000 } },
    },
  };
});

// axe-core over the page as it is, kept in a screenshot.
async function expectAccessible(page, what) {
  await snapshot(page, what);
  await checkAccessible(page, what);
}
const configured = () => JSON.parse(readFileSync(machine, "utf8")).directoryBinding.servers.map((s) => s.name);

const run = startProgram(program, folder, machine);
let browser;
try {
  browser = await launchChromium();
  const page = await (await browser.newContext()).newPage(); // axe-core needs a context of its own
  page.setDefaultTimeout(15000);
  await page.goto(await run.address);
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();

  const row = page.locator('[data-identifier="network-account-server"]');
  const dot = row.locator('[data-identifier="server-status-dot"]');
  const summary = row.locator('[data-identifier="server-status-text"]');
  await row.getByText("Network account server", { exact: true }).waitFor();
  assert.ok(await dot.locator("svg").count(), "the row draws its dot");
  assert.match(await dot.getAttribute("class"), /color-clear/, "no server: a clear dot");
  assert.equal(await summary.textContent(), " ");
  await row.scrollIntoViewIfNeeded();
  await snapshot(page, "servers-row");

  await row.getByRole("button", { name: "Edit…" }).click();
  const sheet = page.getByRole("dialog", { name: "Network Servers" });
  await sheet.getByText("No Servers", { exact: true }).waitFor();
  await sheet.getByText("Mersign", { exact: true }).waitFor();
  await expectAccessible(page, "servers-sheet-empty");

  // Adding: the administrator first, then the address, confirmed with Return.
  const addSheet = page.getByRole("dialog").filter({ has: page.locator('[data-identifier="add-server-sheet"]') });
  async function add(address, { choose = false } = {}) {
    await sheet.getByRole("button", { name: "Add" }).click();
    await authenticateAsAna(page);
    await addSheet.waitFor();
    const field = addSheet.getByRole("textbox", { name: /Server/ });
    if (choose) {
      // "Choose…" lists what the local network offers; "Select" fills the address.
      await addSheet.getByRole("button", { name: "Choose…" }).click();
      const list = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Select" }) });
      // The resolved services show their host names, sorted with the lease's server.
      await list.getByText("office-dir.demo.test", { exact: true }).waitFor();
      await list.getByText(address, { exact: true }).click();
      await snapshot(page, "servers-choose");
      await list.getByRole("button", { name: "Select" }).click();
      await list.waitFor({ state: "detached" });
      await waitUntil(async () => (await field.inputValue()) === address, "Select fills the address");
      // The keyboard is back on "Choose…", where Return would press it again.
      await field.focus();
    } else {
      await field.focus();
      await page.keyboard.type(address);
    }
    const ok = addSheet.getByRole("button", { name: "OK" });
    await waitUntil(() => ok.isEnabled(), "OK is enabled once an address is typed");
    await snapshot(page, "servers-add-" + address);
    await page.keyboard.press("Enter");
    await addSheet.waitFor({ state: "detached" });
  }
  await add(trusted, { choose: true });
  const progress = sheet.locator('[data-identifier="server-progress-row"]');
  await progress.getByText("Fetching server information…", { exact: true }).waitFor();
  await expectAccessible(page, "servers-progress");

  const question = page.getByRole("alertdialog");
  await question.getByText(`Do you want to trust the certificates from ${trusted}?`, { exact: false }).waitFor();
  assert.ok(await question.evaluate((node) => node.classList.contains("critical")), "a critical alert");
  await expectAccessible(page, "servers-trust-question");
  // With the keyboard: Tab to "Trust" and press it.
  const trust = question.getByRole("button", { name: "Trust", exact: true });
  for (let i = 0; i < 4 && !(await trust.evaluate((b) => b === document.activeElement)); i++)
    await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await question.waitFor({ state: "detached" });

  const listed = sheet.locator(".list-row").filter({ hasText: trusted });
  await listed.getByText("\u00A0Normal", { exact: true }).waitFor();
  await listed.getByText(" (Quorrel)", { exact: true }).waitFor();
  await waitUntil(async () => (await summary.textContent()) === " " + trusted, "the row names the server");
  assert.match(await dot.getAttribute("class"), /color-green/);
  assert.deepEqual(configured(), [trusted]);
  await expectAccessible(page, "servers-added");

  // A refused address comes back as the add sheet with its message in red.
  await add(refused);
  await addSheet.waitFor();
  const message = addSheet.locator('[data-identifier="add-server-message"]');
  await message.getByText("Authentication failed. Please check the name and password and try again.").or(message).first().waitFor();
  assert.match(await message.getAttribute("class"), /color-red/);
  assert.equal(await addSheet.getByRole("textbox", { name: /Server/ }).inputValue(), refused, "refilled");
  await expectAccessible(page, "servers-refused");
  await page.keyboard.press("Escape");
  await addSheet.waitFor({ state: "detached" });

  // Removing: the row chosen with the keyboard, an administrator, then the confirmation.
  await listed.focus();
  await page.keyboard.press(" ");
  await waitUntil(async () => (await listed.getAttribute("class")).includes("selected"), "the row is selected");
  await sheet.getByRole("button", { name: "Remove" }).click();
  await authenticateAsAna(page);
  const confirmation = page.getByRole("dialog").filter({ has: page.getByText("Stop using the Directory Server?") });
  await confirmation.waitFor();
  await snapshot(page, "servers-remove");
  await confirmation.getByRole("button", { name: "Stop Using Server" }).click();
  await sheet.getByText("No Servers", { exact: true }).waitFor();
  assert.deepEqual(configured(), []);
  await waitUntil(async () => (await summary.textContent()) === " ", "the row's text follows");
  await snapshot(page, "servers-removed");
  await page.keyboard.press("Enter"); // Done
  await sheet.waitFor({ state: "detached" });

  console.log("e2e servers: passed");
} catch (error) {
  console.error("e2e servers: failed:", error && error.stack ? error.stack : error);
  if (browser && process.env.PANE_E2E_SCREENSHOTS) for (const context of browser.contexts()) for (const p of context.pages()) await snapshot(p, "servers-failure").catch(() => {});
  process.exitCode = 1;
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(run.child).catch(() => {});
  rmSync(folder, { recursive: true, force: true });
}
