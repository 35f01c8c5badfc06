package net.halvoren.standin;

import java.util.Map;

/**
 * How the demo servers look: their emblem pictures and colours as profile properties, and the
 * server that is under maintenance. The pictures live on a host that never resolves; the demo
 * fills the shell's emblem cache for these addresses before it starts (scripts/run.sh), so the
 * shell answers from its cache and its freshness checks fail quietly.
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
    /** The server whose state is "maint" all the time. */
    static final int MAINTENANCE = 4;

    private DemoLooks() {}

    /** Adds the server's emblem and colour to its profile properties. */
    static void properties(int index, Map<String, Object> props) {
        if (index < 0 || index >= LOOKS.length) return;
        if (LOOKS[index][0] != null) props.put("hv.emblem", LOOKS[index][0]);
        if (LOOKS[index][1] != null) props.put("hv.color", LOOKS[index][1]);
    }

    /** The state the core reports for a server, given the one the cycle of restarts decided. */
    static String state(int index, String cycle) {
        return index == MAINTENANCE ? "maint" : cycle;
    }
}
