package net.halvoren.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;

/**
 * The language of the page the core answers: the one the player chose, read from the shell's
 * "settings.json" in the data folder at the moment of answering, so that a switch is heard at
 * once. The core's own texts (sign-in method names, upload rules, refusals) come in English for
 * "en" and in Russian otherwise, as the page's own default is.
 */
final class DemoLocale {
    private final Path settings;

    DemoLocale(String dataDir) {
        settings = Path.of(dataDir == null ? "." : dataDir, "settings.json");
    }

    boolean english() {
        try {
            return Json.parse(Files.readString(settings, StandardCharsets.UTF_8)) instanceof Map<?, ?> m && "en".equals(m.get("locale"));
        } catch (IOException | Json.ParseException e) {
            return false;
        }
    }

    /** The text in the page's language. */
    String say(String ru, String en) {
        return english() ? en : ru;
    }
}
