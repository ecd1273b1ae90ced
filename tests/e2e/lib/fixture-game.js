// The stand-in game of the launch scenarios (a jar of our own, built from tests/launch/fixture_game),
// laid out as an installed version.
import fs from 'node:fs';
import path from 'node:path';

export const FIXTURE_GAME = process.env.ORVEL_E2E_FIXTURE_GAME ?? '';
// A reason to skip, or false when the jar is there.
export const missingGame = fs.existsSync(FIXTURE_GAME)
  ? false
  : `no fixture game jar at "${FIXTURE_GAME}" (the build found no JDK, or target orvel_launch_fixture_game was not built)`;

// The version `id` under the game folder, started with `gameArguments` (placeholders allowed).
export function installFixtureVersion(gameDir, id, gameArguments) {
  const dir = path.join(gameDir, 'versions', id);
  fs.mkdirSync(dir, { recursive: true });
  const document = {
    id,
    mainClass: 'orvel.fixture.FixtureGame',
    arguments: { game: gameArguments, jvm: ['-cp', '${classpath}'] },
  };
  fs.writeFileSync(path.join(dir, `${id}.json`), JSON.stringify(document));
  fs.copyFileSync(FIXTURE_GAME, path.join(dir, `${id}.jar`));
  return dir;
}
