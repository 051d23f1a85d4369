// Deleting users and a group end to end. Chloé is deleted with "Save the home
// folder in a disk image": her row goes, the machine file drops her
// and root/Users/Deleted Users/chloe.tar.gz holds her files. sam goes with
// "Don't change the home folder", which leaves root/Users/sam (Deleted);
// samuel's home goes with "Delete the home folder" and the left Option key held
// at Command-D. The Design Team group goes through its alert, where Return
// first keeps it. ben's devices must be released first: cancelled, the detail
// sheet shows why. Last, Ctrl-C while ben's home is archived only warns: the
// program ends by itself once the deletion is done.
//
//   node delete.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheet and the alert)

import { mkdirSync, readFileSync, writeFileSync, existsSync, openSync, readSync, closeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, openPage, startProgram, usersSection, rowOf, infoOf,
  openDetailSheet, waitUntil, authenticateAsAna, snapshot, expectAccessible, reportFailure, endTest,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("delete");

// ben's devices are located by this computer: the service must release him first.
const { folder, machine } = machineCopy("pane-e2e-delete-", demoMachine, (demo) => ({
  ...demo,
  userSecurity: { tokenHolders: [], deviceLocationUsers: ["ben"] },
}));
const users = join(folder, "root", "Users");
const saved = () => JSON.parse(readFileSync(machine, "utf8"));
const hasUser = (name) => saved().users.some((user) => user.name === name);
const hasGroup = (name) => saved().groups.some((group) => group.name === name);

// Homes with files in them; a large one takes a while to archive.
function fillHome(name, bytes) {
  const home = join(users, name);
  mkdirSync(join(home, "Documents"), { recursive: true });
  writeFileSync(join(home, "Documents", "notes.txt"), name + "'s notes\n");
  writeFileSync(join(home, ".account"), "marker\n");
  if (bytes) writeFileSync(join(home, "Documents", "photos.raw"), randomBytes(bytes));
}
fillHome("chloe", 8 * 1024 * 1024);
fillHome("sam");
fillHome("samuel");
fillHome("ben", 96 * 1024 * 1024);

// Opens the sheet from the row's info button and starts deleting; ana authenticates.
async function startDeleting(page, name, nth = 0) {
  await infoOf(page, name, nth).click();
  const detail = page.locator(".sheet").first();
  await detail.waitFor();
  await detail.getByRole("button", { name: /^Delete (User|Group)…$/ }).click();
  await authenticateAsAna(page);
  return detail;
}

function optionsSheet(page) {
  return page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Delete User", exact: true }) });
}

async function choose(sheet, label) {
  const radio = sheet.getByRole("radio", { name: new RegExp("^" + label) });
  await radio.focus();
  await radio.press("Space");
  await waitUntil(() => radio.isChecked(), "“" + label + "” is chosen");
}

const { child, address } = startProgram(program, folder, machine, [], 20000);
let stderr = "";
child.stderr.setEncoding("utf8");
child.stderr.on("data", (chunk) => (stderr += chunk));
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await openPage(browser, url);
  const pane = usersSection(page);
  await pane.getByText("Chloé Laurent", { exact: true }).waitFor();

  // Chloé: the options sheet, read and used from the keyboard.
  await startDeleting(page, "Chloé Laurent");
  const options = optionsSheet(page);
  await options.waitFor();
  await options.getByText("Are you sure you want to delete the user account “Chloé Laurent”?", { exact: true }).waitFor();
  await options.getByText("The user account “Chloé Laurent” will be deleted permanently.", { exact: true }).waitFor();
  const image = options.getByRole("radio", { name: /^Save the home folder in a disk image/ });
  assert.ok(await image.isChecked(), "the disk image is chosen when it fits");
  assert.equal(await options.getByRole("radio").count(), 3);
  await expectAccessible(page, "the options sheet");
  await snapshot(page, "delete-options");
  await image.focus();
  await page.keyboard.press("Control+D");
  await options.waitFor({ state: "detached" });
  await waitUntil(async () => (await rowOf(page, "Chloé Laurent").count()) === 0, "Chloé's row goes");
  // Her row spins only until the directory announces her record's removal, which comes at once here;
  // whether the window draws it in between is a race, so the spinner is checked where the
  // announcement can be held (the delete flow's unit tests).
  await waitUntil(() => !hasUser("chloe"), "the machine file drops chloe");
  const archive = join(users, "Deleted Users", "chloe.tar.gz");
  await waitUntil(() => existsSync(archive) && !existsSync(join(users, "chloe")), "chloe's home is archived");
  const listed = execFileSync("tar", ["-tzf", archive], { encoding: "utf8" });
  assert.match(listed, /Documents\/notes\.txt/);
  assert.match(listed, /Documents\/photos\.raw/);
  assert.doesNotMatch(listed, /\.account/, "the marker goes before the archive");

  // sam (the first of the two "Sam Lee"): the home stays under a new name.
  await startDeleting(page, /^Sam Lee/, 0);
  await options.waitFor();
  await choose(options, "Don’t change the home folder");
  await options.getByRole("button", { name: "Delete User", exact: true }).click();
  await options.waitFor({ state: "detached" });
  await waitUntil(() => !hasUser("sam"), "the machine file drops sam");
  assert.ok(existsSync(join(users, "sam (Deleted)", "Documents", "notes.txt")), "sam's home is kept, renamed");
  assert.ok(!existsSync(join(users, "sam")));

  // samuel: "Delete the home folder" with the left Option key held at Command-D.
  await startDeleting(page, "Sam Lee (samuel)");
  await options.waitFor();
  await choose(options, "Delete the home folder");
  await snapshot(page, "delete-options-delete");
  // A file kept open shows whether its bytes were overwritten before it went.
  const notesFile = join(users, "samuel", "Documents", "notes.txt");
  const notes = readFileSync(notesFile);
  const held = openSync(notesFile, "r");
  await page.keyboard.down("AltLeft");
  await page.keyboard.press("Control+D");
  await page.keyboard.up("AltLeft");
  await options.waitFor({ state: "detached" });
  await waitUntil(() => !hasUser("samuel"), "the machine file drops samuel");
  await waitUntil(() => !existsSync(join(users, "samuel")), "samuel's home is gone");
  const after = Buffer.alloc(notes.length);
  readSync(held, after, 0, after.length, 0);
  closeSync(held);
  assert.ok(after.every((byte) => byte === 0), "erased, not just removed: the open file reads back zeros");
  assert.match(stderr, /eraseHomeFolder on \/Users\/samuel by ana: ok/, "the journal names the erasure");

  // The Design Team: Return in its alert keeps it, "Delete Group" deletes it.
  const groupRow = () => page.locator("main .row").filter({ has: page.getByText("Design Team", { exact: true }) });
  await groupRow().scrollIntoViewIfNeeded();
  const detail = await startDeleting(page, "Design Team");
  const alert = page.getByRole("alertdialog");
  await alert.waitFor();
  await alert.getByText("Are you sure you want to delete the group “Design Team”?", { exact: true }).waitFor();
  await alert.getByText("The group “Design Team” will be deleted permanently.", { exact: true }).waitFor();
  await snapshot(page, "delete-group-alert");
  await page.keyboard.press("Enter");
  await alert.waitFor({ state: "detached" });
  assert.equal(await detail.count(), 1, "Return chose Cancel: the sheet stays open");
  assert.ok(hasGroup("design"));
  await detail.getByRole("button", { name: "Delete Group…" }).click();
  await authenticateAsAna(page);
  await alert.waitFor();
  await alert.getByRole("button", { name: "Delete Group" }).focus();
  await page.keyboard.press("Space");
  await alert.waitFor({ state: "detached" });
  await waitUntil(() => !hasGroup("design"), "the machine file drops the group");
  await waitUntil(async () => (await groupRow().count()) === 0, "the group's row goes");

  // ben: the device-location sheet, cancelled with Escape, ends in the detail sheet's alert.
  const benSheet = await startDeleting(page, "Ben Okafor");
  const devices = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Release" }) });
  await devices.waitFor();
  await page.keyboard.press("Escape");
  await devices.waitFor({ state: "detached" });
  await alert.waitFor();
  await alert.getByText("Unable to delete the user account Ben Okafor", { exact: true }).waitFor();
  await alert.getByText("The user was not released from device location.", { exact: true }).waitFor();
  await snapshot(page, "delete-error-alert");
  await page.keyboard.press("Enter");
  await alert.waitFor({ state: "detached" });
  assert.equal(await benSheet.count(), 1, "the detail sheet stays open");
  assert.ok(hasUser("ben"));

  // Released, his large home is archived while Ctrl-C comes: a warning, and the program waits.
  await benSheet.getByRole("button", { name: "Delete User…" }).click();
  await authenticateAsAna(page);
  await devices.waitFor();
  await devices.getByRole("button", { name: "Release" }).click();
  await options.waitFor();
  const opened = stderr.length;
  await options.getByRole("button", { name: "Delete User", exact: true }).click();
  await waitUntil(() => stderr.slice(opened).includes("Transaction opened"), "the deletion is counted");
  child.kill("SIGINT");
  await waitUntil(() => stderr.includes("Quitting when it is done; press Ctrl-C again to quit now."), "Ctrl-C warns");
  assert.equal(child.exitCode, null, "the program stays up while the home is archived");
  // The window answers meanwhile: ana's sheet opens and closes.
  const own = await openDetailSheet(page, "Ana Moreau");
  await page.keyboard.press("Control+Escape");
  await own.waitFor({ state: "detached" });
  const ended = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const late = new Promise((resolve) => setTimeout(() => resolve("late"), 60000));
  const code = child.exitCode !== null ? child.exitCode : await Promise.race([ended, late]);
  assert.equal(code, 0, "the program ends by itself once the deletion is done");
  assert.ok(existsSync(join(users, "Deleted Users", "ben.tar.gz")), "ben's archive was finished");
  assert.ok(!hasUser("ben"));

  console.log("e2e delete: passed");
} catch (error) {
  reportFailure("delete", error);
  console.error(stderr.split("\n").slice(-30).join("\n"));
} finally {
  await endTest(browser, child, folder);
}
