import { describe, expect, it } from "vitest";
import { CRASH_SIGNATURES, EXIT_CODES, diagnoseCrash, launchHint, newUuid, supportCode } from "./crash";

const filler = (n: number, text = "[Render thread/INFO]: tick") => Array.from({ length: n }, (_, i) => `${text} ${i}`);

describe("diagnoseCrash", () => {
  it("prefers the table's order over the log's and names the last matching line", () => {
    const lines = [...filler(20), "java.lang.StackOverflowError", ...filler(10), "Java heap space", ...filler(5), "java.lang.OutOfMemoryError: Java heap space", ...filler(3)];
    expect(diagnoseCrash(lines)).toEqual({ id: "oom", action: "client", line: 37 });
  });

  it("searches only the last 80 lines without a crash marker", () => {
    const lines = ["java.lang.StackOverflowError", ...filler(80)];
    expect(diagnoseCrash(lines)).toBeNull();
    const inside = [...filler(10), "java.lang.StackOverflowError", ...filler(79)];
    expect(diagnoseCrash(inside)).toEqual({ id: "stack", action: "mods", line: 10 });
  });

  it("widens the window to five lines above a crash marker far up the log", () => {
    const lines = [...filler(100), "Caused by: java.lang.NoClassDefFoundError: a/B", ...filler(4), "---- Minecraft Crash Report ----", ...filler(199)];
    // Marker at 105, start at 100: the line at 100 is found.
    expect(diagnoseCrash(lines)).toEqual({ id: "classMissing", action: "mods", line: 100 });
    // One line further up is outside the window.
    const above = [...filler(99), "java.lang.NoClassDefFoundError", ...filler(5), "---- Minecraft Crash Report ----", ...filler(199)];
    expect(diagnoseCrash(above)).toBeNull();
    // Without the marker the same cause 200 lines up is not seen.
    expect(diagnoseCrash(lines.map((l) => (l.startsWith("----") ? "tick" : l)))).toBeNull();
  });

  it("takes the marker nearest the end and ignores one beyond 4,000 lines", () => {
    const far = ["java.lang.StackOverflowError", "---- Minecraft Crash Report ----", ...filler(4000)];
    expect(diagnoseCrash(far)).toBeNull();
    const near = ["java.lang.StackOverflowError", "---- Minecraft Crash Report ----", ...filler(3998)];
    expect(diagnoseCrash(near)).toEqual({ id: "stack", action: "mods", line: 0 });
  });

  it.each([
    ["disk", "NO SPACE LEFT ON DEVICE", "storage"],
    ["access", "java.nio.file.accessdeniedexception: x", "support"],
    ["corrupt", "java.util.zip.zipexception: invalid loc header", "client"],
    ["gpuDriver", "Problematic frame: C  [IG9ICD64.DLL+0x1234]", "support"],
    ["vram", "gl_out_of_memory", "support"],
    ["opengl", "glfw error 65542: WGL: driver", "support"],
    ["manual", "Manually triggered debug crash", null],
    ["sysmem", "Native memory allocation (mmap) failed to map", "client"],
    ["javaVersion", "has been compiled by a more recent version of the Java Runtime (class file version 65.0)", "java"],
    ["natives", "no lwjgl64 in java.library.path", "java"],
    ["mods", "Mixin apply for mod foo failed", "mods"],
    ["native", "# SIGSEGV (0xb) at pc=0x00007f", "java"],
    ["audio", "AL lib: (EE) alc_cleanup: 1 device not closed", "support"],
    ["network", "java.net.ConnectException: Connection refused", null],
  ])("finds %s in %j", (id, line, action) => {
    expect(diagnoseCrash([...filler(3), line, ...filler(2)])).toEqual({ id, action, line: 3 });
  });

  it.each([
    ["oom", "java.lang.outofmemoryerror"],
    ["stack", "stackoverflowerror"],
    ["native", "sigsegv"],
    ["network", "connection refused"],
    ["mods", "mod foo requires bar"],
  ])("keeps %s case-sensitive: %j matches nothing", (_id, line) => {
    expect(diagnoseCrash([line])).toBeNull();
  });

  it("sysmem's direct-buffer form wins over the plain out-of-memory row", () => {
    expect(diagnoseCrash(["java.lang.OutOfMemoryError: Direct buffer memory"])?.id).toBe("sysmem");
  });

  it.each([
    [-1073741819, "native", "java"],
    [-1073740791, "native", "java"],
    [-1073741571, "stack", "mods"],
    [-1073741515, "natives", "java"],
    [-805306369, "hang", "client"],
    [1073807364, "killed", null],
    [137, "killed", null],
    [143, "killed", null],
    [134, "native", "java"],
    [139, "native", "java"],
  ])("exit code %d without a matching line gives %s", (code, id, action) => {
    expect(diagnoseCrash(filler(5), code)).toEqual({ id, action, line: -1 });
  });

  it("a matching line beats the exit code; an unknown or missing code gives none", () => {
    expect(diagnoseCrash(["java.lang.StackOverflowError"], 137)).toEqual({ id: "stack", action: "mods", line: 0 });
    expect(diagnoseCrash(filler(5), 1)).toBeNull();
    expect(diagnoseCrash(filler(5), null)).toBeNull();
    expect(diagnoseCrash([], 0)).toBeNull();
  });

  it("holds nineteen signatures and ten exit codes, every one with a catalogue text", async () => {
    expect(CRASH_SIGNATURES.map((s) => s.id)).toEqual([
      "manual", "disk", "path", "access", "sysmem", "oom", "reserve", "javaVersion", "corrupt", "natives",
      "gpuDriver", "vram", "opengl", "mods", "classMissing", "stack", "native", "audio", "network",
    ]);
    const { en } = await import("../i18n/catalogue.en");
    const ids = new Set([...CRASH_SIGNATURES.map((s) => s.id), ...[...EXIT_CODES.values()].map((e) => e.id)]);
    for (const id of ids) {
      expect(en, id).toHaveProperty([`crash.${id}`]);
      expect(en, id).toHaveProperty([`crash.${id}.more`]);
    }
  });
});

describe("launchHint", () => {
  it.each([
    ["connection reset", "CLIENT", "fail.hint.net"],
    ["Java exited", "STARTING", "fail.hint.java"],
    ["JVM crashed", "", "fail.hint.java"],
    ["process exit code 1", null, "fail.hint.java"],
    ["Java exited", "CLIENT", "fail.hint.retry"],
    ["Hash mismatch", "CLIENT", "fail.hint.files"],
    ["Forbidden modification of mods/x.jar", "STARTING", "fail.hint.files"],
    ["java: could not verify", "CLIENT", "fail.hint.files"],
    ["Read timed out", "CLIENT", "fail.hint.net"],
    ["UnknownHostException: cdn", "CLIENT", "fail.hint.net"],
    ["bad ratio", "CLIENT", "fail.hint.net"],
    ["something broke", "STARTING", "fail.hint.retry"],
  ])("%j in %j gives %s", (text, phase, key) => {
    expect(launchHint(text, phase)).toBe(key);
  });
});

describe("supportCode and newUuid", () => {
  it.each([
    ["00000000-0000-4000-8000-000000000000", "HV-00000"],
    ["fffffff0-0000-4000-8000-000000000000", "HV-ZZZZZ"],
    // 0x1234567 >> 3 = 2386092 = 2·32⁴ + 8·32³ + 26·32² + 5·32 + 12
    ["12345678-9abc-4def-8000-000000000000", "HV-28T5C"],
  ])("%s reads out as %s", (uuid, code) => {
    expect(supportCode(uuid)).toBe(code);
  });

  it("makes a version 4 UUID from random bytes when the platform has no randomUUID", () => {
    let fills = 0;
    const source = {
      getRandomValues<T extends ArrayBufferView | null>(array: T): T {
        fills += 1;
        (array as unknown as Uint8Array).fill(0xff);
        return array;
      },
    };
    const id = newUuid(source as unknown as Crypto);
    expect(fills).toBe(1);
    expect(id).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    const zero = newUuid({ getRandomValues: <T,>(a: T) => a } as unknown as Crypto);
    expect(zero).toBe("00000000-0000-4000-8000-000000000000");
  });

  it("uses the platform's UUID when there is one and stays well formed without any source", () => {
    expect(newUuid({ randomUUID: () => "a-b-c-d-e" } as unknown as Crypto)).toBe("a-b-c-d-e");
    const ids = new Set(Array.from({ length: 20 }, () => newUuid(undefined)));
    expect(ids.size).toBe(20);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
