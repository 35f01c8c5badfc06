package net.halvoren.standin;

import java.util.List;
import java.util.Map;

/**
 * The telemetry intake of the demo core: every batch the page sends is taken, its events and
 * its attachment (when it brings one) answered as delivered, so the page's spool drains.
 */
final class DemoTelemetry {
    private DemoTelemetry() {}

    static void register(Map<String, Methods.Method> table) {
        table.put("telemetry.send", (p, s) -> {
            Object events = p.get("events");
            if (!(events instanceof List<?>)) throw new Methods.Failure("bad batch");
            return Json.obj("events", Boolean.TRUE, "blob", p.get("blob") != null);
        });
    }
}
