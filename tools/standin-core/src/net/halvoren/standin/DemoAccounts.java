package net.halvoren.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.GeneralSecurityException;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.time.Instant;
import java.util.Base64;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.regex.Pattern;
import javax.crypto.SecretKeyFactory;
import javax.crypto.spec.PBEKeySpec;

/**
 * The account server of the demo: registration, password reset and e-mail confirmation.
 *
 * "reg.challenge" hands out a proof-of-work challenge (a random token the demo remembers for
 * 10 minutes; a reset uses its token up), "reg.check" and "reg.submit" check a new account's
 * name, address and password, and a registration answers a one-time ticket that "auth" takes as a
 * step of type "reg". Accounts are kept in "standin-accounts.json" of the data folder with a
 * salted PBKDF2 hash of the password, never the password. A reset of a registered account or of
 * the built-in "demo" and "guard" keeps the new password the same way.
 *
 * Codes that a real server would e-mail (reset and confirmation, six digits) are written to the
 * core's log ("standin core: mail to ...") and appended to "standin-mail.txt" of the data folder,
 * the demo's outbox.
 *
 * Scenarios (HV_STANDIN_SCENARIO): "reg-closed" (registration in the launcher is off), "reg-down"
 * (the account server cannot be reached). The names "admin", "root", "moderator" and "halvoren"
 * are refused.
 */
final class DemoAccounts {
    static final String SAVED = "standin-accounts.json";
    static final String OUTBOX = "standin-mail.txt";
    static final int ITERATIONS = 120_000;
    static final long CHALLENGE_MS = 10 * 60_000L;
    static final long TICKET_MS = 10 * 60_000L;
    static final long CODE_MS = 15 * 60_000L;
    static final int CODE_TRIES = 5;
    static final long RESEND_S = 60;

    private static final Pattern NICK = Pattern.compile("[A-Za-z0-9_]{3,16}");
    private static final Pattern MAIL = Pattern.compile("[^\\s@]{1,64}@[^\\s@]{1,190}\\.[^\\s@]{2,}");
    private static final Set<String> REFUSED = Set.of("admin", "root", "moderator", "halvoren");
    /** The built-in accounts of DemoAuth and their addresses. */
    private static final Map<String, String> BUILT_IN = Map.of("demo", "demo@halvoren.example", "guard", "guard@halvoren.example");
    private static final SecureRandom RANDOM = new SecureRandom();

    /** One kept account. */
    static final class Account {
        String nick;
        String email;
        String salt;
        String hash;
        int iterations;
        boolean verified;
    }

    /** A code sent by "mail": for whom, until when, how many tries are left. */
    private static final class Code {
        final String code;
        final long until;
        int tries = CODE_TRIES;

        Code(String code, long until) {
            this.code = code;
            this.until = until;
        }
    }

    private final Path saved;
    private final Path outbox;
    private final String scenario;
    private final DemoAuth auth;
    private final Map<String, Account> accounts = new LinkedHashMap<>();
    private final Map<String, Long> challenges = new HashMap<>();
    private final Map<String, String[]> tickets = new HashMap<>();
    private final Map<String, Code> resetCodes = new HashMap<>();
    private final Map<String, Code> mailCodes = new HashMap<>();
    private final Map<String, Long> mailSentAt = new HashMap<>();
    /** E-mail states of the built-in accounts (and of players the demo resumes), kept in memory. */
    private final Map<String, Boolean> builtInVerified = new HashMap<>();

    private DemoAccounts(String dataDir, String scenario, DemoAuth auth) {
        this.saved = Path.of(dataDir, SAVED);
        this.outbox = Path.of(dataDir, OUTBOX);
        this.scenario = scenario;
        this.auth = auth;
        load();
    }

    /** Adds the account methods to a method table and lends the sign-in the kept accounts. */
    static DemoAccounts register(Map<String, Methods.Method> table, String dataDir, DemoAuth auth) {
        String scenario = System.getenv("HV_STANDIN_SCENARIO");
        DemoAccounts a = new DemoAccounts(dataDir, scenario == null ? "normal" : scenario, auth);
        auth.useAccounts(a);
        DemoGifts.mailConfirmed = () -> {
            String nick = auth.username();
            synchronized (a) {
                return nick != null && a.isVerified(nick);
            }
        };
        table.put("reg.challenge", (p, s) -> a.challenge());
        table.put("reg.check", (p, s) -> a.check(p));
        table.put("reg.submit", (p, s) -> a.submit(p));
        table.put("reset.start", (p, s) -> a.resetStart(p));
        table.put("reset.confirm", (p, s) -> a.resetConfirm(p));
        table.put("lk.email", (p, s) -> a.mailState());
        table.put("lk.emailCode", (p, s) -> a.mailCode(p));
        table.put("lk.emailResend", (p, s) -> a.mailResend());
        return a;
    }

    // ---- what the sign-in asks ----

    /** Whether a kept account's password is right; null when the name has no kept password. */
    synchronized Boolean passwordMatches(String nick, String password) {
        Account a = accounts.get(key(nick));
        if (a == null) return null;
        return verify(password, a);
    }

    /** The account name of a one-time ticket, or null when it is unknown or too old; used up either way. */
    synchronized String takeTicket(String ticket) {
        String[] t = tickets.remove(ticket);
        if (t == null || Long.parseLong(t[1]) < now()) return null;
        return t[0];
    }

    /** The spelling of a kept account's name, or the name as given. */
    synchronized String nickOf(String nick) {
        Account a = accounts.get(key(nick));
        return a == null ? nick : a.nick;
    }

    // ---- registration ----

    private synchronized Map<String, Object> challenge() throws Methods.Failure {
        if (scenario.equals("reg-down")) throw new Methods.Failure("disconnected");
        Map<String, Object> links = Json.obj(
            "register", "https://halvoren.example/register",
            "forgot", "https://halvoren.example/forgot",
            "rules", "https://halvoren.example/rules",
            "terms", "https://halvoren.example/terms",
            "privacy", "https://halvoren.example/privacy");
        if (scenario.equals("reg-closed")) {
            return Json.obj("ok", Boolean.FALSE, "code", "closed",
                "message", "Регистрация в лаунчере закрыта до конца вайпа. Зарегистрируйся на сайте", "links", links);
        }
        challenges.values().removeIf(until -> until < now());
        String token = hex(16);
        challenges.put(token, now() + CHALLENGE_MS);
        return Json.obj("ok", Boolean.TRUE, "links", links, "registration", Json.obj("launcher", Boolean.TRUE),
            "pow", Json.obj("token", token, "salt", hex(8), "bits", 16L));
    }

    private boolean challengeOk(Map<String, Object> p, boolean useUp) {
        if (!(p.get("powToken") instanceof String token)) return false;
        Long until = challenges.get(token);
        if (until == null || until < now()) return false;
        if (useUp) challenges.remove(token);
        return true;
    }

    private synchronized Map<String, Object> check(Map<String, Object> p) {
        Map<String, Object> out = Json.obj();
        if (p.get("nick") instanceof String nick) out.put("nick", verdict(nickRefusal(nick)));
        if (p.get("email") instanceof String email) out.put("email", verdict(mailRefusal(email.trim())));
        if (p.get("password") instanceof String password) {
            out.put("password", verdict(password.length() < 8 ? refusal("weak", "Пароль короче 8 символов") : null));
        }
        return out;
    }

    private Map<String, Object> nickRefusal(String nick) {
        if (!NICK.matcher(nick).matches()) return refusal("format", "Ник: 3–16 символов, латиница, цифры и _");
        if (REFUSED.contains(key(nick))) return refusal("forbidden", "Этот ник нельзя занять");
        if (accounts.containsKey(key(nick)) || BUILT_IN.containsKey(key(nick))) return refusal("taken", "Этот ник уже занят");
        return null;
    }

    private Map<String, Object> mailRefusal(String email) {
        if (email.length() > 200 || !MAIL.matcher(email).matches()) return refusal("format", "Похоже, в адресе ошибка");
        String k = email.toLowerCase(Locale.ROOT);
        boolean used = BUILT_IN.containsValue(k) || accounts.values().stream().anyMatch(a -> a.email.equalsIgnoreCase(k));
        return used ? refusal("taken", "На эту почту уже есть аккаунт") : null;
    }

    private synchronized Map<String, Object> submit(Map<String, Object> p) throws Methods.Failure {
        if (scenario.equals("reg-down")) throw new Methods.Failure("disconnected");
        if (scenario.equals("reg-closed")) return refusal("closed", "Регистрация в лаунчере закрыта");
        if (!challengeOk(p, false)) return refusal("pow_invalid", "Проверка устарела, попробуй ещё раз");
        String nick = p.get("nick") instanceof String n ? n : "";
        String email = p.get("email") instanceof String m ? m.trim() : "";
        String password = p.get("password") instanceof String w ? w : "";
        Map<String, Object> bad = nickRefusal(nick);
        if (bad != null) return field(bad, "nick");
        if ((bad = mailRefusal(email)) != null) return field(bad, "email");
        if (password.length() < 8 || password.length() > 128) return field(refusal("weak", "Пароль: от 8 до 128 символов"), "password");
        if (p.get("agree") != Boolean.TRUE) return field(refusal("agree", "Нужно согласиться с правилами"), "agree");
        challenges.remove(p.get("powToken"));

        Account a = new Account();
        a.nick = nick;
        a.email = email;
        setPassword(a, password);
        accounts.put(key(nick), a);
        save();
        sendMailCode(a.nick, a.email);
        return Json.obj("ok", Boolean.TRUE, "user", Json.obj("nick", nick), "email", Json.obj("to", email), "ticket", ticket(nick));
    }

    // ---- reset ----

    private synchronized Map<String, Object> resetStart(Map<String, Object> p) throws Methods.Failure {
        if (scenario.equals("reg-down")) throw new Methods.Failure("disconnected");
        String login = p.get("login") instanceof String l ? l.trim() : "";
        if (login.isEmpty() || login.length() > 200) return field(refusal("format", "Введи ник или почту"), "login");
        if (!challengeOk(p, true)) return refusal("pow_invalid", "Проверка устарела, попробуй ещё раз");
        String[] who = find(login);
        // The answer is the same whether or not such an account exists.
        if (who != null) {
            Code c = new Code(digits(), now() + CODE_MS);
            resetCodes.put(key(who[0]), c);
            mail(who[1], "код для смены пароля " + who[0] + ": " + c.code);
        }
        return Json.obj("ok", Boolean.TRUE);
    }

    private synchronized Map<String, Object> resetConfirm(Map<String, Object> p) {
        String login = p.get("login") instanceof String l ? l.trim() : "";
        String code = p.get("code") instanceof String c ? c : "";
        String password = p.get("password") instanceof String w ? w : "";
        if (!code.matches("[0-9]{6}")) return field(refusal("format", "Код — 6 цифр"), "code");
        if (password.length() < 8 || password.length() > 128) return field(refusal("weak", "Пароль: от 8 до 128 символов"), "password");
        String[] who = find(login);
        Code sent = who == null ? null : resetCodes.get(key(who[0]));
        if (sent == null || sent.until < now()) return field(refusal("no_code", "Код устарел, запроси новый"), "code");
        if (!sent.code.equals(code)) {
            if (--sent.tries <= 0) {
                resetCodes.remove(key(who[0]));
                return field(refusal("too_many", "Слишком много попыток, запроси новый код"), "code");
            }
            return field(refusal("wrong", "Неверный код"), "code");
        }
        resetCodes.remove(key(who[0]));
        Account a = accounts.get(key(who[0]));
        if (a == null) {
            a = new Account();
            a.nick = who[0];
            a.email = who[1];
            a.verified = builtInVerified.getOrDefault(key(who[0]), Boolean.FALSE);
            accounts.put(key(who[0]), a);
        }
        setPassword(a, password);
        save();
        return Json.obj("ok", Boolean.TRUE, "user", Json.obj("nick", a.nick), "ticket", ticket(a.nick));
    }

    /** The name and address of an account by its name or address, or null. */
    private String[] find(String login) {
        String k = key(login);
        for (Account a : accounts.values()) {
            if (key(a.nick).equals(k) || a.email.equalsIgnoreCase(login)) return new String[] {a.nick, a.email};
        }
        for (Map.Entry<String, String> e : BUILT_IN.entrySet()) {
            if (e.getKey().equals(k) || e.getValue().equalsIgnoreCase(login)) return new String[] {e.getKey(), e.getValue()};
        }
        return null;
    }

    // ---- e-mail confirmation ----

    /** The signed-in player's address and whether it is confirmed; empty when nobody is signed in. */
    private synchronized Map<String, Object> mailState() {
        String nick = auth.username();
        if (nick == null) return Json.obj();
        Account a = accounts.get(key(nick));
        String email = a != null ? a.email : BUILT_IN.getOrDefault(key(nick), key(nick) + "@halvoren.example");
        boolean verified = a != null ? a.verified : builtInVerified.getOrDefault(key(nick), Boolean.FALSE);
        Long at = mailSentAt.get(key(nick));
        long wait = at == null ? 0 : Math.max(0, RESEND_S - (now() - at) / 1000);
        return Json.obj("email", email, "verified", verified, "resendInSec", wait);
    }

    private synchronized Map<String, Object> mailCode(Map<String, Object> p) {
        String nick = auth.username();
        if (nick == null) return refusal("auth", "Сначала войди");
        if (isVerified(nick)) return refusal("already", "Почта уже подтверждена");
        Code sent = mailCodes.get(key(nick));
        if (sent == null || sent.until < now()) return refusal("no_code", "Код устарел, отправь новый");
        String code = p.get("code") instanceof String c ? c : "";
        if (!sent.code.equals(code)) {
            if (--sent.tries <= 0) {
                mailCodes.remove(key(nick));
                return refusal("too_many", "Слишком много попыток, отправь новый код");
            }
            return refusal("wrong", null);
        }
        mailCodes.remove(key(nick));
        Account a = accounts.get(key(nick));
        if (a != null) {
            a.verified = true;
            save();
        } else {
            builtInVerified.put(key(nick), Boolean.TRUE);
        }
        return Json.obj("ok", Boolean.TRUE, "value", Json.obj("rewards", 1L));
    }

    private synchronized Map<String, Object> mailResend() {
        String nick = auth.username();
        if (nick == null) return refusal("auth", "Сначала войди");
        if (isVerified(nick)) return refusal("already", "Почта уже подтверждена");
        Long at = mailSentAt.get(key(nick));
        long wait = at == null ? 0 : RESEND_S - (now() - at) / 1000;
        if (wait > 0) {
            Map<String, Object> r = refusal("too_soon", "Новый код можно запросить чуть позже");
            r.put("retryAfterSec", wait);
            return r;
        }
        String email = String.valueOf(mailState().get("email"));
        sendMailCode(nickOf(nick), email);
        return Json.obj("ok", Boolean.TRUE, "value", Json.obj("to", email, "resendInSec", RESEND_S));
    }

    private boolean isVerified(String nick) {
        Account a = accounts.get(key(nick));
        return a != null ? a.verified : builtInVerified.getOrDefault(key(nick), Boolean.FALSE);
    }

    private void sendMailCode(String nick, String email) {
        Code c = new Code(digits(), now() + CODE_MS);
        mailCodes.put(key(nick), c);
        mailSentAt.put(key(nick), now());
        mail(email, "код подтверждения почты для " + nick + ": " + c.code);
    }

    /** "Sends" a letter: a line in the core's log and in the demo's outbox file. */
    private void mail(String to, String text) {
        String line = "standin core: mail to " + to + ": " + text;
        System.err.println(line);
        try {
            Files.writeString(outbox, Instant.now() + " " + line + "\n", StandardCharsets.UTF_8,
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        } catch (IOException e) {
            System.err.println("standin core: cannot write the outbox: " + e.getMessage());
        }
    }

    // ---- passwords, tickets and the kept file ----

    private static void setPassword(Account a, String password) {
        byte[] salt = new byte[16];
        RANDOM.nextBytes(salt);
        a.salt = Base64.getEncoder().encodeToString(salt);
        a.iterations = ITERATIONS;
        a.hash = Base64.getEncoder().encodeToString(derive(password, salt, ITERATIONS));
    }

    private static boolean verify(String password, Account a) {
        try {
            byte[] want = Base64.getDecoder().decode(a.hash);
            byte[] got = derive(password, Base64.getDecoder().decode(a.salt), a.iterations);
            return MessageDigest.isEqual(want, got);
        } catch (IllegalArgumentException e) {
            return false;
        }
    }

    private static byte[] derive(String password, byte[] salt, int iterations) {
        try {
            PBEKeySpec spec = new PBEKeySpec(password.toCharArray(), salt, iterations, 256);
            try {
                return SecretKeyFactory.getInstance("PBKDF2WithHmacSHA256").generateSecret(spec).getEncoded();
            } finally {
                spec.clearPassword();
            }
        } catch (GeneralSecurityException e) {
            throw new IllegalStateException("PBKDF2 is missing", e);
        }
    }

    private String ticket(String nick) {
        tickets.values().removeIf(t -> Long.parseLong(t[1]) < now());
        String t = "reg-" + hex(24);
        tickets.put(t, new String[] {nick, Long.toString(now() + TICKET_MS)});
        return t;
    }

    private void load() {
        try {
            if (!(Json.parse(Files.readString(saved)) instanceof Map<?, ?> root)) return;
            if (!(root.get("accounts") instanceof List<?> list)) return;
            for (Object o : list) {
                if (!(o instanceof Map<?, ?> m)) continue;
                if (!(m.get("nick") instanceof String nick) || !(m.get("hash") instanceof String hash)
                    || !(m.get("salt") instanceof String salt)) continue;
                Account a = new Account();
                a.nick = nick;
                a.email = m.get("email") instanceof String e ? e : "";
                a.salt = salt;
                a.hash = hash;
                a.iterations = m.get("iterations") instanceof Number n ? n.intValue() : ITERATIONS;
                a.verified = m.get("verified") == Boolean.TRUE;
                accounts.put(key(nick), a);
            }
        } catch (IOException | Json.ParseException e) {
            // No kept accounts yet.
        }
    }

    /** Writes the accounts whole to a new file (owner only) and moves it over the old one. */
    private void save() {
        List<Object> list = Json.list();
        for (Account a : accounts.values()) {
            list.add(Json.obj("nick", a.nick, "email", a.email, "salt", a.salt, "hash", a.hash,
                "iterations", (long) a.iterations, "verified", a.verified));
        }
        try {
            Path next = saved.resolveSibling(SAVED + ".new");
            Files.deleteIfExists(next);
            Files.createFile(next, PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
            Files.writeString(next, Json.write(Json.obj("accounts", list)));
            Files.move(next, saved, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException | UnsupportedOperationException e) {
            System.err.println("standin core: cannot keep the accounts: " + e.getMessage());
        }
    }

    // ---- small helpers ----

    private static Map<String, Object> refusal(String code, String message) {
        Map<String, Object> r = Json.obj("ok", Boolean.FALSE, "code", code);
        if (message != null) r.put("message", message);
        return r;
    }

    private static Map<String, Object> field(Map<String, Object> refusal, String field) {
        refusal.put("field", field);
        return refusal;
    }

    private static Map<String, Object> verdict(Map<String, Object> refusal) {
        return refusal == null ? Json.obj("ok", Boolean.TRUE) : refusal;
    }

    private static String key(String nick) {
        return nick.toLowerCase(Locale.ROOT);
    }

    private static String digits() {
        return String.format("%06d", RANDOM.nextInt(1_000_000));
    }

    private static String hex(int n) {
        byte[] b = new byte[n];
        RANDOM.nextBytes(b);
        return HexFormat.of().formatHex(b);
    }

    private static long now() {
        return System.currentTimeMillis();
    }
}
