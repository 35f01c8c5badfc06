// Crash diagnosis: the known causes of a game client that ended badly, read from its log lines and
// exit code; the hint for a launch that failed; the short support code a player reads out.

export type CrashAction = "storage" | "support" | "client" | "java" | "mods" | null;

export interface Diagnosis {
  id: string;
  action: CrashAction;
  /** Index of the log line that shows the cause; -1 when the exit code decided. */
  line: number;
}

interface Signature {
  id: string;
  action: CrashAction;
  re: RegExp;
}

const sig = (id: string, action: CrashAction, source: string, anyCase = false): Signature => ({
  id,
  action,
  re: new RegExp(source, anyCase ? "i" : ""),
});

/** The known causes, in the order that decides between them (earlier wins over later). */
export const CRASH_SIGNATURES: readonly Signature[] = [
  sig("manual", null, "Manually triggered debug crash"),
  sig("disk", "storage", "No space left on device|There is not enough space on the disk|Недостаточно места на диске", true),
  sig("path", "storage", "InvalidPathException|Malformed input or input contains unmappable characters|unmappable character for encoding|Illegal char <."),
  sig("access", "support", "AccessDeniedException|Access is denied|Отказано в доступе|being used by another process|занят другим процессом", true),
  sig(
    "sysmem",
    "client",
    "insufficient memory for the Java Runtime Environment|Native memory allocation \\(m(alloc|map)\\) failed|unable to create (new )?native thread|Cannot allocate memory|OutOfMemoryError: Direct buffer memory",
  ),
  sig("oom", "client", "OutOfMemoryError|Java heap space|GC overhead limit exceeded"),
  sig("reserve", "client", "Could not reserve enough space|Invalid maximum heap size|Could not create the Java Virtual Machine"),
  sig("javaVersion", "java", "UnsupportedClassVersionError|has been compiled by a more recent version of the Java Runtime|Unsupported class file major version"),
  sig(
    "corrupt",
    "client",
    "ZipException|invalid LOC header|zip END header not found|zip file is empty|error in opening zip file|Error reading jar|ZipError|invalid (entry )?(compressed )?size|Unexpected end of ZLIB input stream",
    true,
  ),
  sig("natives", "java", "UnsatisfiedLinkError|no lwjgl(64)? in java\\.library\\.path|Can't load IA 32-bit|Failed to locate library|Could not load library"),
  sig(
    "gpuDriver",
    "support",
    "(ig\\w*icd(32|64)|igxelpicd64|atio6axx|atioglxx|atiumd\\w*|amdxc64|nvoglv(32|64)|nvwgf2umx)\\.dll|libnvidia-glcore|radeonsi_dri|iris_dri",
    true,
  ),
  sig("vram", "support", "GL_OUT_OF_MEMORY|out of video memory|Not enough video memory", true),
  sig(
    "opengl",
    "support",
    "Pixel format not accelerated|No OpenGL context|GLFW error 6554[23]|does not appear to support OpenGL|OpenGL 3\\.2 is not supported|Failed to create window|No context is current|Could not create context",
    true,
  ),
  sig(
    "mods",
    "mods",
    "DuplicateModsFoundException|Duplicate mods found|MissingModsException|ModResolutionException|Mod .* requires|Incompatible mod set|LoaderExceptionModCrash|Mixin (apply|transformation)[^\\n]*failed|MixinApplyError|MixinTransformerError|InvalidInjectionException|Missing or unsupported mandatory dependencies|ModLoadingException|LoadingFailedException|Fatal errors were detected during the transition|Failed to load mod|Mod resolution failed|Incompatible mods found",
  ),
  sig("classMissing", "mods", "NoClassDefFoundError|ClassNotFoundException"),
  sig("stack", "mods", "StackOverflowError"),
  sig("native", "java", "EXCEPTION_ACCESS_VIOLATION|SIGSEGV|A fatal error has been detected by the Java Runtime Environment|hs_err_pid"),
  sig("audio", "support", 'Could not open playback device|SoundSystemWrapper\\.fixThreaded|sndSystem" is null|AL lib: \\(EE\\)'),
  sig("network", null, "java\\.net\\.(UnknownHostException|ConnectException|SocketTimeoutException)|Connection refused"),
];

/** A line that starts the crash report within the game's log (letter case as written). */
export const CRASH_MARKERS =
  /---- Minecraft Crash Report ----|# A fatal error has been detected by the Java Runtime Environment|# There is insufficient memory for the Java Runtime Environment|Exception in thread "main"|Fatal errors were detected during the transition|Unreported exception thrown!|Reported exception thrown!|Encountered an unexpected exception|Game crashed! Crash report saved|Exception in server tick loop|Minecraft has crashed!/;

/** How far back from the end a crash marker is looked for. */
export const MARKER_REACH = 4000;
/** Lines kept above the marker. */
export const MARKER_LEAD = 5;
/** Without a marker, the lines at the end that are searched. */
export const TAIL_WINDOW = 80;

/** Exit codes that tell the cause by themselves (Windows statuses as signed numbers, POSIX signals). */
export const EXIT_CODES: ReadonlyMap<number, { id: string; action: CrashAction }> = new Map([
  [-1073741819, { id: "native", action: "java" }],
  [-1073740791, { id: "native", action: "java" }],
  [-1073741571, { id: "stack", action: "mods" }],
  [-1073741515, { id: "natives", action: "java" }],
  [-805306369, { id: "hang", action: "client" }],
  [1073807364, { id: "killed", action: null }],
  [137, { id: "killed", action: null }],
  [143, { id: "killed", action: null }],
  [134, { id: "native", action: "java" }],
  [139, { id: "native", action: "java" }],
]);

/** The first line of the part of the log that is searched. */
export function crashWindowStart(lines: readonly string[]): number {
  const last = lines.length - 1;
  const stop = Math.max(0, lines.length - MARKER_REACH);
  for (let i = last; i >= stop; i--) {
    if (CRASH_MARKERS.test(lines[i])) return Math.max(0, i - MARKER_LEAD);
  }
  return Math.max(0, lines.length - TAIL_WINDOW);
}

export function diagnoseCrash(lines: readonly string[], code: number | null = null): Diagnosis | null {
  const start = crashWindowStart(lines);
  for (const s of CRASH_SIGNATURES) {
    for (let i = lines.length - 1; i >= start; i--) {
      if (s.re.test(lines[i])) return { id: s.id, action: s.action, line: i };
    }
  }
  if (code !== null && code !== undefined) {
    const known = EXIT_CODES.get(code);
    if (known) return { id: known.id, action: known.action, line: -1 };
  }
  return null;
}

const has = (text: string, words: readonly string[]) => words.some((w) => text.includes(w));

/** The catalogue key of the hint for a launch that failed with this text in this phase. */
export function launchHint(text: string, phase: string | null = ""): string {
  const t = (text ?? "").toLowerCase();
  if (has(t, ["java", "jvm", "exit code", "exited"]) && (phase === "STARTING" || !phase)) return "fail.hint.java";
  if (has(t, ["hash", "forbidden modification", "verify"])) return "fail.hint.files";
  if (has(t, ["timeout", "timed out", "connect", "reset", "refused", "unknownhost", "network", "io"])) return "fail.hint.net";
  return "fail.hint.retry";
}

type UuidSource = Partial<Pick<Crypto, "randomUUID" | "getRandomValues">> | undefined;

function randomBytes(source: UuidSource): Uint8Array {
  const bytes = new Uint8Array(16);
  if (source?.getRandomValues) source.getRandomValues(bytes);
  else for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
  return bytes;
}

/** A version 4 UUID: the platform's when it offers one, else made from 16 random bytes. */
export function newUuid(source: UuidSource = globalThis.crypto): string {
  if (typeof source?.randomUUID === "function") return source.randomUUID();
  const b = randomBytes(source);
  b[6] = (b[6] & 15) | 64;
  b[8] = (b[8] & 63) | 128;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

/** "HV-" and five Crockford base-32 digits from the top 25 bits of the UUID's first 7 hex digits. */
export function supportCode(uuid: string): string {
  let n = (Number.parseInt(uuid.replace(/-/g, "").slice(0, 7), 16) || 0) >>> 3;
  let out = "";
  for (let i = 0; i < 5; i++) {
    out = CROCKFORD[n & 31] + out;
    n >>>= 5;
  }
  return `HV-${out}`;
}
