package net.halvoren.standin;

import java.time.LocalDate;
import java.util.List;
import java.util.Map;

/**
 * The demo's news and reminders: a few pages of news over several servers (named by uuid or by
 * name in another case, one by a server that does not exist), each with a full text of headings,
 * lists, links inside the text, explicit link runs and styled runs; and a reminder of every kind.
 */
final class DemoNews {
    private DemoNews() {}

    private static final String SURVIVAL = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";
    private static final String TECHNO = "8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02";
    private static final String PIXELMON = "e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a05";
    private static final String SITE = "https://halvoren.example/news/";

    /** One news item: id, title, short text, date, server, and whether it has a page on the site. */
    private record Item(long id, String title, String text, String date, String server, boolean page) {}

    private static final Item[] NEWS = {
        new Item(1, "Зимний ивент", "Снежные битвы на всех серверах, ледяные арены и подарки под ёлкой для каждого, кто заглянет до конца декабря.", "2026-12-12", SURVIVAL, true),
        new Item(2, "Oszillon Tech 2.0", "Новые моды, переработанная энергетика и вайп. Подробности и список изменений в полной новости.", "2026-12-10", "OSZILLON TECH", true),
        new Item(3, "Drumagh: новые острова", "Шесть новых островов с испытаниями. Кто пройдёт все, получит титул первооткрывателя.", "2026-12-08", "SKYBLOCK CLASSIC", true),
        new Item(4, "Турнир в Pixel Grove", "Регистрация на зимний турнир открыта до 20 декабря.", "2026-12-05", PIXELMON, false),
        new Item(5, "Quiet Elm Lands по выходным", "Каждую субботу в 18:00 по Москве: прятки, сплиф и бег с препятствиями.", "2026-12-01", "quiet elm lands 2", true),
        new Item(6, "Emberfall: сезон 7", "Новый сезон без правил начнётся сразу после вайпа.", "2026-11-28", "EMBERFALL ANARCHY", false),
        new Item(7, "Обновление лаунчера", "Лаунчер стал быстрее запускаться и научился показывать новости прямо на главном экране.", "2026-11-20", "", true),
        new Item(8, "Сервер, которого нет", "Эта новость говорит о сервере, которого нет в списке: у неё простая эмблема.", "2026-11-15", "Атлантида", false),
        new Item(9, "Конкурс построек", "Присылайте скриншоты своих построек до конца месяца: https://halvoren.example/contest.", "2026-11-10", SURVIVAL, true),
    };

    /** The news of the info bundle. */
    static List<Object> news() {
        List<Object> news = Json.list();
        for (Item n : NEWS) {
            Map<String, Object> item = Json.obj("id", n.id, "title", n.title, "text", n.text, "date", n.date);
            if (!n.server.isEmpty()) item.put("server", n.server);
            if (n.page) item.put("url", SITE + n.id);
            news.add(item);
        }
        return news;
    }

    /** A wipe date twelve days ahead, so that the demo always has a wipe within 30 days. */
    static String wipeSoon() {
        return LocalDate.now().plusDays(12).toString();
    }

    /** The reminders of the info bundle, one of every kind. */
    static List<Object> reminders() {
        return Json.list(
            Json.obj("kind", "event", "title", "Зимний ивент уже идёт", "text", "Снежные битвы каждый вечер на всех серверах.", "button", "К новости", "url", SITE + "1"),
            Json.obj("kind", "vote", "title", "Топ серверов", "text", "Проголосуй на рейтинге и получи 50 монет.", "button", "В рейтинг", "url", "https://halvoren.example/top"),
            Json.obj("kind", "warn", "title", "Старая Java", "text", "На одном из серверов нужна Java 21: лаунчер скачает её сам.", "url", "https://halvoren.example/help/java"),
            Json.obj("kind", "alert", "title", "Сбой авторизации", "text", "С 03:00 до 04:00 вход может не работать: чиним.", "button", "Статус", "url", "https://status.halvoren.example/"),
            Json.obj("kind", "info", "title", "Правила обновлены", "text", "Прочитай новую редакцию правил сервера.", "url", "https://halvoren.example/rules"),
            Json.obj("kind", "gift", "title", "Подарок за неделю игры", "text", "Заходи семь дней подряд и забери сундук в кабинете.", "button", "В кабинет", "url", "https://halvoren.example/cabinet"));
    }

    /** Registers "info.full": the full text of one news item by its id. */
    static void register(Map<String, Methods.Method> table) {
        table.put("info.full", (p, s) -> full(p.get("id")));
    }

    private static Map<String, Object> full(Object id) throws Methods.Failure {
        long want;
        if (id instanceof Number n) want = n.longValue();
        else if (id instanceof String t && t.matches("\\d{1,9}")) want = Long.parseLong(t);
        else throw new Methods.Failure("unknown news item");
        for (Item n : NEWS) if (n.id == want) return Json.obj("blocks", blocks(n));
        throw new Methods.Failure("unknown news item");
    }

    private static Map<String, Object> run(String t, Object... style) {
        Map<String, Object> r = Json.obj("t", t);
        for (int k = 0; k + 1 < style.length; k += 2) r.put((String) style[k], style[k + 1]);
        return r;
    }

    private static Map<String, Object> block(String k, Object... runs) {
        return Json.obj("k", k, "runs", Json.list(runs));
    }

    private static List<Object> blocks(Item n) {
        List<Object> out = Json.list(
            block("h", run(n.title)),
            block("p", run(n.text)));
        if (n.id % 2 == 1) {
            out.add(block("h", run("Что нового")));
            out.add(block("li", run("Арены ", "b", Boolean.TRUE), run("с ледяным полом")));
            out.add(block("li", run("Подарки", "i", Boolean.TRUE), run(" каждый вечер в 20:00")));
            out.add(block("li", run("Таблица лидеров: https://halvoren.example/top.")));
        }
        out.add(block("p",
            run("Вопросы задавай в "), run("поддержке", "href", "https://halvoren.example/support", "u", Boolean.TRUE),
            run(" или в Discord («https://discord.example/halvoren»). Правила: https://halvoren.example/rules, "),
            run("обязательно", "b", Boolean.TRUE, "i", Boolean.TRUE), run(" прочитай их!")));
        if (n.id == 2) {
            out.add(block("h", run("Список модов")));
            for (String mod : new String[] {"Applied Energistics 2", "Mekanism", "Thaumcraft", "JEI"}) out.add(block("li", run(mod)));
            out.add(block("p", run("Вайп ", "b", Boolean.TRUE), run("пройдёт через двенадцать дней (см. https://halvoren.example/wipe).")));
        }
        return out;
    }
}
