import { describe, expect, it } from "vitest";
import { applyDemoAction, freshDemoRecord, readDemoRecord, type DemoAction, type DemoRecord, type UserId } from "./demo";

const t0 = 1_700_000_000_000;

function run(record: DemoRecord, steps: [UserId, DemoAction][], at = t0): DemoRecord {
  return steps.reduce((r, [actor, action]) => applyDemoAction(r, actor, action, at), record);
}

function friendsMeSky(): DemoRecord {
  const asked = applyDemoAction(freshDemoRecord(), "me", { type: "request", to: "sky" }, t0);
  return applyDemoAction(asked, "sky", { type: "respond", id: asked.requests[0].id, accept: true }, t0);
}

describe("friends demo", () => {
  it("refuses a request back while one is pending and leaves the input unchanged", () => {
    const fresh = freshDemoRecord();
    const asked = applyDemoAction(fresh, "me", { type: "request", to: "sky" }, t0);
    expect(fresh.requests).toEqual([]);
    expect(() => applyDemoAction(asked, "sky", { type: "request", to: "me" }, t0)).toThrow(
      "이미 대기 중인 요청이 있습니다. 받은 요청부터 확인해 주세요.",
    );
    expect(() => applyDemoAction(asked, "me", { type: "request", to: "me" }, t0)).toThrow("다른 체험 사용자를 선택해 주세요.");
  });

  it("expires an invitation at ten minutes, closing its connections", () => {
    const hosting = run(friendsMeSky(), [["sky", { type: "presence", value: "hosting" }], ["sky", { type: "invite", to: "me" }]]);
    const id = hosting.invites[0].id;
    const before = applyDemoAction(hosting, "me", { type: "share", value: true }, t0 + 599_999);
    expect(before.invites[0].status).toBe("pending");
    const after = applyDemoAction(hosting, "me", { type: "share", value: true }, t0 + 600_000);
    expect(after.invites.find((i) => i.id === id)!.status).toBe("expired");
    expect(after.events.some((e) => e.message === "가상 초대가 만료되었습니다. 새 초대가 필요합니다.")).toBe(true);
  });

  it("joins only with the host's environment, and a failing attempt stays accepted", () => {
    let r = run(friendsMeSky(), [
      ["sky", { type: "presence", value: "hosting" }],
      ["sky", { type: "invite", to: "me" }],
    ]);
    const id = r.invites[0].id;
    r = applyDemoAction(r, "me", { type: "respond-invite", id, accept: true }, t0);
    expect(() => applyDemoAction(r, "me", { type: "join", id, fail: false }, t0)).toThrow("게임·로더·모드팩을 체험 환경에서 먼저 맞춰 주세요.");
    r = applyDemoAction(r, "me", { type: "environment", value: "fabric-a" }, t0);
    const failing = run(r, [["me", { type: "join", id, fail: true }], ["me", { type: "complete", id }]]);
    expect(failing.connections[0].phase).toBe("failed");
    expect(failing.invites[0].status).toBe("accepted");
    const joined = run(r, [["me", { type: "join", id, fail: false }], ["me", { type: "complete", id }]]);
    expect(joined.connections[0].phase).toBe("connected");
    expect(joined.invites[0].status).toBe("joined");
    const moved = applyDemoAction(r, "sky", { type: "environment", value: "vanilla" }, t0);
    expect(moved.invites[0].status).toBe("cancelled");
  });

  it("keeps the last 80 events and reads stored records within their limits", () => {
    let r = freshDemoRecord();
    for (let i = 0; i < 81; i++) r = applyDemoAction(r, "me", { type: "share", value: i % 2 === 0 }, t0);
    expect(r.events).toHaveLength(80);
    expect(r.events[0].id).toBe(2);
    const requests = (n: number) => ({
      ...freshDemoRecord(),
      requests: Array.from({ length: n }, (_, i) => ({ id: i + 1, from: "me", to: "sky", status: "declined" })),
    });
    expect(readDemoRecord(JSON.stringify(requests(24)), t0)).not.toBeNull();
    expect(readDemoRecord(JSON.stringify(requests(25)), t0)).toBeNull();
    expect(readDemoRecord("{not json", t0)).toBeNull();
    const live = run(friendsMeSky(), [
      ["sky", { type: "presence", value: "hosting" }],
      ["sky", { type: "invite", to: "me" }],
    ]);
    const id = live.invites[0].id;
    const negotiating = run(live, [
      ["me", { type: "respond-invite", id, accept: true }],
      ["me", { type: "environment", value: "fabric-a" }],
      ["me", { type: "join", id, fail: false }],
    ]);
    expect(readDemoRecord(JSON.stringify(negotiating), t0)!.connections[0].phase).toBe("closed");
  });
});
