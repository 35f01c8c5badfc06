package net.halvoren.standin;

import java.time.LocalTime;
import java.time.format.DateTimeFormatter;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The demo's timed notices (the info bundle's "notices") and, some seconds after the first
 * sign-in of a run, one announcement ("adminNotice") and one plain "notify" message.
 *
 * The notices' times are fixed when the core starts: one a few minutes later, one daily and one
 * for the system notifications only. With HV_STANDIN_NOTICES=quick the bundle carries instead two
 * notices without times that show eight and thirty seconds after the bundle arrives, for tests
 * that watch where each goes. With "none" it carries none and nothing is announced, for tests
 * that walk the page by keys and would lose their place to a notice's window or a toast's button.
 */
final class DemoNotices {
    private static final long ANNOUNCE_AFTER_MS = 12_000;
    private static final long NOTIFY_AFTER_MS = 20_000;
    private static final LocalTime STARTED = LocalTime.now();
    private static final AtomicBoolean ANNOUNCED = new AtomicBoolean();

    private DemoNotices() {}

    /** The notices of the info bundle. */
    static List<Object> notices() {
        if ("none".equals(System.getenv("HV_STANDIN_NOTICES"))) return Json.list();
        if ("quick".equals(System.getenv("HV_STANDIN_NOTICES"))) {
            return Json.list(
                Json.obj("id", "quick-1", "title", "Первое объявление", "text", "Показано через восемь секунд.",
                    "repeat", "session", "delaySeconds", 8L),
                Json.obj("id", "quick-2", "title", "Второе объявление", "text", "Показано через тридцать секунд.",
                    "repeat", "session", "delaySeconds", 30L));
        }
        return Json.list(
            Json.obj("id", "demo-tournament", "title", "Турнир начинается", "text", "Сбор участников на спавне Ванильного выживания.",
                "kind", "event", "url", "https://halvoren.example/tournament", "button", "Участвовать",
                "repeat", "always", "at", Json.list(clock(3))),
            Json.obj("id", "demo-daily", "title", "Ежедневная награда", "text", "Проголосуйте за сервер и заберите награду.",
                "kind", "vote", "url", "https://halvoren.example/vote", "repeat", "daily", "delaySeconds", 30L),
            Json.obj("id", "demo-os", "title", "Рестарт через 10 минут", "text", "Серверы перезапустятся для обновления.",
                "kind", "warn", "where", "os", "repeat", "always", "at", Json.list(clock(5)), "delaySeconds", 0L));
    }

    /** The time of day `minutes` after the core started, as "H:MM". */
    private static String clock(int minutes) {
        return STARTED.plusMinutes(minutes).format(DateTimeFormatter.ofPattern("H:mm"));
    }

    /** Sends the announcement and the plain message after the first sign-in of the run. */
    static void register(Map<String, Methods.Method> table) {
        for (String name : new String[] {"auth", "tryAuth"}) {
            Methods.Method plain = table.get(name);
            table.put(name, (p, s) -> {
                Object user = plain.call(p, s);
                if (user != null && !"none".equals(System.getenv("HV_STANDIN_NOTICES")) && ANNOUNCED.compareAndSet(false, true)) later(s);
                return user;
            });
        }
    }

    private static void later(Methods.Session s) {
        Thread t = new Thread(() -> {
            try {
                Thread.sleep(ANNOUNCE_AFTER_MS);
                s.push("adminNotice", Json.obj("kind", "event", "title", "Ярмарка на спавне",
                    "text", "Торговцы со всех серверов до конца недели.", "url", "https://halvoren.example/fair",
                    "button", "Подробнее", "where", "both"));
                Thread.sleep(NOTIFY_AFTER_MS - ANNOUNCE_AFTER_MS);
                s.push("notify", Json.obj("header", "Добро пожаловать", "description", "Хорошей игры на серверах HALVOREN!"));
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "standin-notices");
        t.setDaemon(true);
        t.start();
    }
}
