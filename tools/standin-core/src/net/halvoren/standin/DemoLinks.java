package net.halvoren.standin;

import java.util.Map;

/**
 * The launcher update question of the demo core: "core.check" says whether a newer core is
 * ready, which the demo claims only in the "core-update" scenario.
 */
final class DemoLinks {
    private DemoLinks() {}

    static void register(Map<String, Methods.Method> table) {
        final boolean newer = "core-update".equals(System.getenv("HV_STANDIN_SCENARIO"));
        table.put("core.check", (p, s) -> newer);
    }
}
