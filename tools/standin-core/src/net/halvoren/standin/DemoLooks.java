package net.halvoren.standin;

import java.util.List;
import java.util.Map;

/**
 * How the demo servers look: their emblem pictures and colours as profile properties, and the
 * server that is under maintenance. The pictures live on a host that never resolves; the demo
 * fills the shell's emblem cache for these addresses before it starts (scripts/run.sh), so the
 * shell answers from its cache and its freshness checks fail quietly.
 *
 * The core's own looks ("looks" of "info.all") override two servers: one gets the core's colours
 * and the core's ready emblem sheets, one the core's colours and a built-in emblem code. The
 * sheets' folder is filled in the cache by the demo as well (hv-emblem-seed --core-rev).
 */
final class DemoLooks {
    static final String PICTURES = "https://cdn.halvoren.example/emblems/";
    /** Per server, in the order of the demo's list: "hv.emblem" and "hv.color", null for none. */
    private static final String[][] LOOKS = {
        {PICTURES + "vorn.png", null},
        {PICTURES + "oszi.gif", null},
        {PICTURES + "druma.jpg", null},
        {PICTURES + "ember.png", "#5c1a0e #c2451f #ff9a5c"},
        {PICTURES + "grove.webp", "logo"},
        {null, null},
    };
    /** The core's emblem sheets: their folder on the emblem service and its revision. */
    static final String SHEETS_REV = "e1a20c7f";
    static final String SHEETS = "https://cdn.halvoren.example/api/v1/emblems/elm/" + SHEETS_REV + "/";
    /** The picture the sheets were made from; the page knows the emblem by it. */
    static final String SHEETS_PICTURE = PICTURES + "elm.png";
    /** The server that wears the core's sheets, and the one that wears a code. */
    static final int SHEETS_SERVER = 5;
    static final int CODE_SERVER = 2;
    /** The server whose state is "maint" all the time. */
    static final int MAINTENANCE = 4;

    private DemoLooks() {}

    /** Adds the server's emblem and colour to its profile properties. */
    static void properties(int index, Map<String, Object> props) {
        if (index < 0 || index >= LOOKS.length) return;
        if (LOOKS[index][0] != null) props.put("hv.emblem", LOOKS[index][0]);
        if (LOOKS[index][1] != null) props.put("hv.color", LOOKS[index][1]);
    }

    /** The core's looks by profile uuid, for the servers of the list in their order. */
    static Map<String, Object> looks(List<String> uuids) {
        Map<String, Object> out = Json.obj();
        if (uuids.size() > SHEETS_SERVER) {
            // The layout the shell's builder gives the 48-pixel, ten-frame elm.png.
            Map<String, Object> sheets = Json.obj(
                "src", SHEETS_PICTURE, "base", SHEETS, "rev", SHEETS_REV,
                "frames", 10L, "cols", 4L, "rows", 3L,
                "delays", Json.list(110L, 110L, 110L, 110L, 110L, 110L, 110L, 110L, 110L, 110L),
                "sizes", Json.list(12L, 16L, 40L, 48L));
            out.put(uuids.get(SHEETS_SERVER), Json.obj(
                "colors", Json.list("#123a44", "#1f7f8c", "#7fd6d9"), "emblem", sheets));
        }
        if (uuids.size() > CODE_SERVER) {
            out.put(uuids.get(CODE_SERVER), Json.obj(
                "colors", Json.list("#3b1f5c", "#7a3fb0", "#c9a0f0"), "emblem", Json.obj("code", "druma")));
        }
        return out;
    }

    /** The state the core reports for a server, given the one the cycle of restarts decided. */
    static String state(int index, String cycle) {
        return index == MAINTENANCE ? "maint" : cycle;
    }
}
