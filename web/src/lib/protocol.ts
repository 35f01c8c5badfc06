// The core protocol as the page uses it: every request method with the parameters the page sends
// and the members it reads from the answer, and every push event with its payload. Members the
// page does not read are the core's business and stay open (index signatures).

type Open = { [key: string]: unknown };
type None = Record<string, never>;

/** The answer shape of the personal-account, registration and reset methods. */
export interface Envelope<T = unknown> extends Open {
  ok: boolean;
  value?: T;
  code?: string;
  message?: string;
}

/** The backup policy object that "info.all" delivers; sent back only when one was received. */
export type BackupPolicy = Open;

export interface AuthMethod extends Open {
  name: string;
  visible: boolean;
}

export interface CoreConfig extends Open {
  defaultLocale?: string;
  disableOfflineMode?: boolean;
  defaultAfterLaunch?: string;
}

export interface InitAnswer extends Open {
  methods: AuthMethod[];
  config: CoreConfig | null;
  offline: boolean;
  selected?: string;
}

export interface CoreUser extends Open {
  username?: string;
}

export interface Profile extends Open {
  uuid: string;
  name: string;
  address?: string;
  installed?: boolean;
  sortIndex?: number;
  dir?: string;
}

export interface DirsInfo extends Open {
  updatesDir: string;
  defaultUpdatesDir: string;
  old: string | null;
  free: number;
  restart?: boolean;
}

export interface StoragePlace extends Open {
  path: string;
  kind: string;
  exists: boolean;
  bad: boolean | string;
  roaming: boolean;
  ascii: boolean;
  free: number;
  clients: unknown[];
}

export interface StorageChoice extends Open {
  old: StoragePlace | string | null;
  def: StoragePlace | string | null;
  suggested: StoragePlace | string | null;
  disks: StoragePlace[];
}

export interface AuthStep {
  type: string;
  value: string;
}

export interface SkinAnswer extends Open {
  skin: string | null;
  avatar: string | null;
  cape: string | null;
  model: string;
}

export interface PingAnswer extends Open {
  online: number;
  max: number;
  players: unknown[];
}

export interface PlayStats extends Open {
  profileUUID: string;
  profile: string;
}

export interface InfoAll extends Open {
  news: unknown;
  reminders: unknown;
  sizes: Record<string, number>;
  links: Record<string, string>;
  backup: BackupPolicy | null;
  window: { disableOfflineMode?: boolean; defaultAfterLaunch?: string } | null;
  looks: unknown;
  states: Record<string, unknown>;
  theme: { on?: boolean; attr?: string } | null;
  prints: Record<string, string>;
  notices: unknown[];
}

export interface UpdateCheck extends Open {
  installed: boolean;
  files: number;
  bytes: number;
  approx: boolean;
}

export interface GiftClaim extends Open {
  state?: string;
  nextAt?: number;
  message?: string;
  given?: unknown;
}

export interface MailState extends Open {
  email: string;
  verified: boolean;
  resendInSec?: number;
}

export interface RegChallenge extends Open {
  ok: boolean;
  code?: string;
  message?: string;
  links?: Record<string, string>;
  registration?: unknown;
  pow?: { token: string; salt: string; bits: number };
}

export interface ProofOfWork {
  powToken: string;
  salt: string;
  bits: number;
}

export interface CrashFiles extends Open {
  files: unknown[];
  size: number;
  data: string;
}

export interface TelemetrySend extends Open {
  install: string;
  shell: string;
  events: unknown[];
  blob?: unknown;
}

/** One game client's settings as the core answers them. */
export type ClientSettings = Open;

interface Restore extends Open {
  restored: unknown;
  undo: unknown;
}

interface Transfer extends Open {
  changed: number;
  files: number;
  same: number;
  skipped: unknown;
  undo: unknown;
}

type Backup = { backup?: BackupPolicy };
type Keep = Backup & { keepSettings?: boolean; keep?: unknown };

/** Every method the page calls: `p` what it sends, `ok` what it reads from the answer. */
export interface CoreMethods {
  init: { p: None; ok: InitAnswer };
  resume: { p: None; ok: { init?: InitAnswer; user?: CoreUser | null } & Open };
  sysinfo: { p: None; ok: Open };
  "info.links": { p: None; ok: Record<string, string> };
  dirs: { p: None; ok: DirsInfo };
  setUpdatesDir: { p: { path: string; move: boolean; make?: true; from?: string }; ok: DirsInfo };
  storage: { p: { old?: string }; ok: StorageChoice };
  "storage.check": { p: { path: string }; ok: StoragePlace };
  "storage.scan": { p: None; ok: StoragePlace[] };
  selectAuth: { p: { name: string }; ok: unknown };
  tryAuth: { p: None; ok: CoreUser };
  auth: { p: { login: string | null; steps: AuthStep[] }; ok: CoreUser };
  "deviceFlow.start": { p: { method: string; step: number }; ok: { url: string } & Open };
  "site.start": {
    p: { client: string };
    ok: { deviceCode: string; interval: number; userCode: string; verifyUrl: string; expiresIn: number };
  };
  "site.poll": { p: { deviceCode: string }; ok: { status: string; interval?: number } & Open };
  perm: { p: { name: string }; ok: boolean };
  profiles: { p: None; ok: Profile[] };
  skin: { p: None; ok: SkinAnswer };
  logout: { p: None; ok: unknown };
  "info.states": { p: None; ok: Record<string, unknown> };
  ping: { p: { uuid: string }; ok: PingAnswer };
  stats: { p: None; ok: PlayStats[] };
  "info.all": { p: None; ok: InfoAll };
  "info.full": { p: { id: string | number }; ok: Open };
  "prints.watch": { p: None; ok: Record<string, string> };
  "update.check": { p: { uuid: string }; ok: UpdateCheck };
  "core.check": { p: None; ok: boolean };
  "lk.gifts": { p: { where: string }; ok: Envelope<{ now: number; gifts: unknown[] }> };
  "lk.image": { p: { url: string }; ok: string };
  "lk.giftClaim": { p: { id: string | number }; ok: Envelope<GiftClaim> & GiftClaim };
  "lk.email": { p: None; ok: MailState };
  "lk.emailCode": { p: { code: string }; ok: Envelope };
  "lk.emailResend": { p: None; ok: Envelope };
  "lk.skin": { p: None; ok: { skin: ({ presets?: unknown[] } & Open) | null; rights: unknown } | null };
  "lk.texture": { p: { url: string }; ok: string };
  "lk.preset": {
    p: { op: "save" | "edit" | "delete" | "apply"; slot: number; name?: string; slim?: boolean; dropCloak?: boolean };
    ok: unknown;
  };
  "lk.reset": { p: { name: "SKIN" | "CAPE" }; ok: unknown };
  "lk.presetFile": { p: { name: string; slot: number; path: string; slim: boolean }; ok: unknown };
  "lk.skins": { p: None; ok: Envelope<{ items: unknown[]; current: unknown }> };
  "lk.skinApply": { p: { id: string | number }; ok: Envelope<{ changed: boolean; title: string }> };
  "upload.info": { p: None; ok: { available: string[] } & Open };
  upload: { p: { name: "SKIN" | "CAPE"; path: string; slim: boolean }; ok: unknown };
  "upload.read": { p: { path: string }; ok: { size: number; w: number; h: number; data: string } & Open };
  "reg.challenge": { p: { client: string }; ok: RegChallenge };
  "reg.check": { p: { nick?: string; email?: string; password?: string }; ok: Record<string, unknown> };
  "reg.submit": { p: { client: string } & ProofOfWork & Open; ok: Envelope & { user?: { nick: string }; email?: { to: string } } };
  "reset.start": { p: { client: string; login: string } & ProofOfWork; ok: Envelope };
  "reset.confirm": {
    p: { client: string; login: string; code: string; password: string };
    ok: Envelope & { field?: string; user?: { nick: string } };
  };
  install: { p: { uuid: string }; ok: unknown };
  cancel: { p: None; ok: unknown };
  play: { p: { uuid: string }; ok: unknown };
  terminate: { p: None; ok: unknown };
  "crash.collect": {
    p: { uuid: string; since: number; output: string[]; skip?: string[]; file?: string };
    ok: CrashFiles;
  };
  "backup.make": { p: { uuid: string; reason: string } & Backup; ok: unknown };
  "console.open": { p: None; ok: { unlocked: boolean } };
  "console.exec": { p: { line: string }; ok: { unlocked: boolean } };
  "console.close": { p: None; ok: unknown };
  "telemetry.send": { p: TelemetrySend; ok: { events: unknown; blob: unknown } };
  annihilate: { p: None; ok: { removed: string[]; failed: string[] } };
  quit: { p: None; ok: unknown };
  settings: { p: { uuid: string }; ok: ClientSettings };
  saveSettings: { p: { uuid: string } & Open; ok: ClientSettings };
  "optionals.toggle": { p: { uuid: string; name: string; enabled: boolean }; ok: unknown };
  "optionals.save": { p: { uuid: string }; ok: ClientSettings };
  "optionals.set": { p: { uuid: string; enabled: string[] }; ok: ClientSettings };
  "settings.scan": { p: { uuid: string } & Backup; ok: { groups: Record<string, { files: number; bytes: number }> } };
  deleteClient: { p: { uuid: string } & Keep; ok: { backup: unknown; shots: unknown } };
  deleteAllClients: { p: Keep; ok: { backups: unknown; shots: unknown } };
  "backup.list": { p: { uuid: string }; ok: unknown[] | ({ copies: unknown[]; stores: unknown } & Open) };
  "backup.restore": { p: { uuid: string; id: string; files?: string[] } & Backup; ok: Restore };
  "backup.store": { p: { uuid: string; kind: string }; ok: number };
  "backup.shots": { p: { uuid: string }; ok: number };
  "settings.transfer": { p: { uuid: string; from: string; groups: string[] } & Backup; ok: Transfer };
  "settings.export": { p: { uuid: string; groups: string[]; path: string }; ok: { path: string; files: number; bytes: number } };
  "settings.importInfo": {
    p: { path: string };
    ok: { version: unknown; client: string; clientUuid: string; created: unknown; groups: unknown; optionals: unknown };
  };
  "settings.import": {
    p: { uuid: string; path: string; groups: string[] } & Backup;
    ok: Transfer & { optionals: unknown };
  };
}

export type CoreMethod = keyof CoreMethods;
export type CoreParams<M extends CoreMethod> = CoreMethods[M]["p"];
export type CoreAnswer<M extends CoreMethod> = CoreMethods[M]["ok"];

export type GameState = "started" | "launched" | "crashReport" | "finished";

/** Every push event the page handles, with the payload `d` it reads. */
export interface CorePushes {
  profiles: Profile[];
  authorized: CoreUser;
  adminNotice: Open;
  prints: Record<string, string>;
  logout: null;
  notify: { header: string; description: string };
  coreUpdate: null;
  shutdown: null;
  phase: { phase: string };
  stage: { stage: string };
  progress: { current: number; total: number };
  downloadFailed: { file: string; error: string };
  output: { text: string };
  console: { text: string };
  game: { state: GameState; pid?: number; java?: string; xmx?: number; autoRam?: boolean; file?: string; code?: number | null };
}

export type CorePush = keyof CorePushes;

export const CORE_METHODS = [
  "init", "resume", "sysinfo", "info.links", "dirs", "setUpdatesDir", "storage", "storage.check",
  "storage.scan", "selectAuth", "tryAuth", "auth", "deviceFlow.start", "site.start", "site.poll",
  "perm", "profiles", "skin", "logout", "info.states", "ping", "stats", "info.all", "info.full",
  "prints.watch", "update.check", "core.check", "lk.gifts", "lk.image", "lk.giftClaim", "lk.email",
  "lk.emailCode", "lk.emailResend", "lk.skin", "lk.texture", "lk.preset", "lk.reset",
  "lk.presetFile", "lk.skins", "lk.skinApply", "upload.info", "upload", "upload.read",
  "reg.challenge", "reg.check", "reg.submit", "reset.start", "reset.confirm", "install", "cancel",
  "play", "terminate", "crash.collect", "backup.make", "console.open", "console.exec",
  "console.close", "telemetry.send", "annihilate", "quit", "settings", "saveSettings",
  "optionals.toggle", "optionals.save", "optionals.set", "settings.scan", "deleteClient",
  "deleteAllClients", "backup.list", "backup.restore", "backup.store", "backup.shots",
  "settings.transfer", "settings.export", "settings.importInfo", "settings.import",
] as const satisfies readonly CoreMethod[];

export const CORE_PUSHES = [
  "profiles", "authorized", "adminNotice", "prints", "logout", "notify", "coreUpdate", "shutdown",
  "phase", "stage", "progress", "downloadFailed", "output", "console", "game",
] as const satisfies readonly CorePush[];

// The lists above name every member of the maps: a method or push missing from a list fails here.
type Missing<All, Listed> = [Exclude<All, Listed>] extends [never] ? true : Exclude<All, Listed>;
export const methodsListed: Missing<CoreMethod, (typeof CORE_METHODS)[number]> = true;
export const pushesListed: Missing<CorePush, (typeof CORE_PUSHES)[number]> = true;

/**
 * The methods and pushes the stand-in core (tools/standin-core) answers and sends so far. The
 * screen tests and the end-to-end run use these to tell what they can expect of it.
 */
export const STANDIN_CORE_METHODS: readonly CoreMethod[] = [];
export const STANDIN_CORE_PUSHES: readonly CorePush[] = [];
