package net.halvoren.standin.game;

import java.awt.Color;
import java.awt.Frame;
import java.awt.GraphicsEnvironment;
import java.awt.Label;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;

/**
 * A stand-in game client. Arguments: the window title (the server's name) and the scenario:
 *   normal     opens its window and runs until the window is closed or the process is stopped
 *   crash      exits with code 1 before it ever starts
 *   crash-run  runs, writes a crash report into crash-reports/ and exits with code 255; when
 *              HV_STANDIN_CRASH_AFTER names a file, it crashes only once that file is there (at
 *              most a minute later), so that a test can say when
 *   oom        runs, then dies of an OutOfMemoryError (exit code 1)
 *   no-window  runs and prints, but never opens a window
 * The working folder is the client's folder.
 */
public final class Game {
    private Game() {}

    public static void main(String[] args) throws Exception {
        String title = args.length > 0 ? args[0] : "Stand-in game";
        String scenario = args.length > 1 ? args[1] : "normal";
        if (scenario.equals("crash")) {
            System.err.println("Error occurred during initialization of boot layer");
            System.err.println("java.lang.module.FindException: Module org.lwjgl not found");
            System.exit(1);
        }
        say("[main/INFO]: Loading Minecraft 1.20.1 (stand-in)");
        say("[main/INFO]: Setting user: player");
        Thread.sleep(300);
        if (!scenario.equals("no-window")) {
            say("[Render thread/INFO]: Backend library: LWJGL version 3.3.1 stand-in");
            openWindow(title);
            say("[Render thread/INFO]: LWJGL Version: 3.3.1 stand-in");
        }
        say("[Render thread/INFO]: Reloading ResourceManager: vanilla");
        switch (scenario) {
            case "crash-run" -> {
                Thread.sleep(1500);
                String after = System.getenv("HV_STANDIN_CRASH_AFTER");
                for (int i = 0; after != null && !after.isEmpty() && i < 600 && !Files.exists(Path.of(after)); i++)
                    Thread.sleep(100);
                Path report = writeReport();
                say("[Render thread/ERROR]: Reported exception thrown!");
                say("#@!@# Game crashed! Crash report saved to: #@!@# " + report.toAbsolutePath());
                System.exit(255);
            }
            case "oom" -> {
                Thread.sleep(1500);
                say("[Render thread/ERROR]: Unreported exception thrown!");
                System.out.println("Exception in thread \"Render thread\" java.lang.OutOfMemoryError: Java heap space");
                System.out.println("\tat net.minecraft.client.renderer.texture.NativeImage.<init>(NativeImage.java:81)");
                System.out.flush();
                System.exit(1);
            }
            default -> {
                for (long n = 1; ; n++) {
                    Thread.sleep(5000);
                    say("[Server thread/INFO]: Saving chunks for level 'world' (" + n + ")");
                }
            }
        }
    }

    private static void say(String line) {
        System.out.println(line);
        System.out.flush();
    }

    private static void openWindow(String title) {
        if (GraphicsEnvironment.isHeadless()) {
            say("[Render thread/WARN]: no display, running without a window");
            return;
        }
        Frame frame = new Frame(title);
        Label label = new Label(title, Label.CENTER);
        label.setBackground(new Color(0x1c1a22));
        label.setForeground(new Color(0xe8e4d8));
        frame.add(label);
        frame.setSize(854, 480);
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                say("[Render thread/INFO]: Stopping!");
                System.exit(0);
            }
        });
        frame.setVisible(true);
    }

    private static Path writeReport() throws IOException {
        Path dir = Path.of("crash-reports");
        Files.createDirectories(dir);
        String stamp = LocalDateTime.now().format(DateTimeFormatter.ofPattern("yyyy-MM-dd_HH.mm.ss"));
        Path file = dir.resolve("crash-" + stamp + "-client.txt");
        Files.writeString(file, "---- Minecraft Crash Report ----\n// Stand-in crash.\n\nDescription: Rendering overlay\n\n"
            + "java.lang.IllegalStateException: stand-in failure\n\tat net.halvoren.standin.game.Game.main(Game.java)\n",
            StandardCharsets.UTF_8);
        return file;
    }
}
