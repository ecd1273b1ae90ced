package orvel.fixture;

import java.awt.Frame;
import java.awt.GraphicsEnvironment;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

// A stand-in for the game in launch tests: prints its arguments, shows a window when there is a
// display, stays until the test drops the quit file (or a minute passes) and exits with the code
// the test chose.
public final class FixtureGame {
    public static void main(String[] args) throws IOException, InterruptedException {
        StringBuilder recorded = new StringBuilder();
        for (String arg : args) {
            System.out.println("arg: " + arg);
            recorded.append(arg).append('\0');
        }
        String record = System.getProperty("fixture.record");
        if (record != null) Files.write(Paths.get(record), recorded.toString().getBytes(StandardCharsets.UTF_8));

        Frame frame = null;
        if (!GraphicsEnvironment.isHeadless()) {
            frame = new Frame("Orvel fixture game");
            frame.setSize(320, 200);
            frame.setVisible(true);
        }
        String quit = System.getProperty("fixture.quit");
        long deadline = System.currentTimeMillis() + 60_000;
        while (quit != null && !Files.exists(Paths.get(quit)) && System.currentTimeMillis() < deadline) Thread.sleep(50);
        if (frame != null) frame.dispose();
        System.exit(Integer.getInteger("fixture.exit", 0));
    }
}
