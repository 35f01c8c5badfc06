import { describe, expect, it } from "vitest";
import { showFolder } from "./folder-open";

describe("opening a folder for the player", () => {
  const NO_MANAGER = "Failed to find default application for content type ‘inode/directory’";
  it.each([
    ["opens", null, [], []],
    ["is not there", "notfound", ["err folder.missing /g/north"], []],
    ["is there but the desktop has nothing to open it with", NO_MANAGER, ["err folder.openFailed /g/north"], [`open_folder: the desktop could not open /g/north: ${NO_MANAGER}`]],
    ["is there but the call failed as an error", new Error("the bridge is gone"), ["err folder.openFailed /g/north"], ["open_folder: the desktop could not open /g/north: the bridge is gone"]],
  ] as const)("says nothing, or the right thing, when the folder %s", async (_name, failure, toasts, logs) => {
    const said: string[] = [];
    const logged: string[] = [];
    await showFolder("/g/north", {
      openFolder: (path) => (failure === null ? Promise.resolve(path) : Promise.reject(failure)),
      toast: (kind, title, text) => said.push(`${kind} ${title} ${text}`),
      tr: (key) => key,
      log: (msg) => logged.push(msg),
    });
    expect(said).toEqual(toasts);
    expect(logged).toEqual(logs);
  });
});
